// SPDX-License-Identifier: MIT
// One stream through the library. The planar mode's one-frame delay is handled as the
// host helper describes it: the early answer for the second frame is kept only when the
// stream has exactly two frames, and at the end of a longer stream the last frame (still
// in input()) is fed again, which brings out the last frame itself, interpolated with
// itself as its next neighbour. At field rate every frame goes in twice, once per field,
// and all of this holds for the pair of outputs.
//
// 4:2:0 chroma planes, where the mode gains by it, are deinterlaced as the peers treat
// them: each plane is the luma of a frame of its own (its chroma bytes neutral), run by a
// processor of its own with the frame's mode, field order and rate, fed the same steps, so
// that a mode with history keeps one per plane. A plane's row j belongs to field j & 1,
// as the frame's line j does, so the plane is an interlaced picture in the frame's order.
#include "session.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"

namespace dtool {

Deinterlacer::~Deinterlacer() {
    if (processor_ != nullptr) {
        processor_->FreeBuffers();
        delete processor_;
    }
}

bool Deinterlacer::Open(const StreamSettings& settings, std::string* error) {
    const ModeInfo& mode = *settings.mode;
    mode_ = settings.mode;
    pitch_ = static_cast<ptrdiff_t>(PitchFor(settings.width));
    const int32_t rate = settings.fieldRate ? DI_OUTPUT_RATE_FIELD : DI_OUTPUT_RATE_FRAME;
    calls_ = vphost::CallsPerFrame(rate);
    processor_ = CreateVideoProcessor();
    if (processor_ == nullptr) {
        *error = "the library could not create a processor";
        return false;
    }
    int32_t delay = 0;
    switch (vphost::Configure(processor_, {settings.width, settings.height, mode.value, settings.fieldOrder, rate},
                              &delay)) {
        case vphost::Refused::kMode:
            *error = std::string("the library refused mode '") + mode.name + "'";
            return false;
        case vphost::Refused::kFieldOrder:
        case vphost::Refused::kOutputRate:
            *error = "the library refused the field order or the output rate";
            return false;
        case vphost::Refused::kNothing:
            break;
    }
    // The count changes no output: a library without slice threads runs on the calling
    // thread alone.
    processor_->SetProperty(DI_PROP_THREADS, &settings.threads);
    fieldOrder_ = settings.fieldOrder;
    if (!delay_.Restart(delay)) {
        *error = "the library reports a delay of " + std::to_string(delay) + " frames, which the command cannot flush";
        return false;
    }

    const size_t frameBytes = static_cast<size_t>(pitch_) * static_cast<size_t>(settings.height);
    // The buffers are not zero-filled: every line is written before it is read. Only the
    // padding at the end of each input line is cleared, as the library reads whole units.
    bool allocated = input_.Reserve(frameBytes);
    for (int call = 0; call < calls_; ++call) {
        allocated = allocated && output_[call].Reserve(frameBytes) &&
                    (!delay_.delayed() || held_[call].Reserve(frameBytes));
    }
    if (!allocated) {
        const int buffers = 1 + calls_ * (delay_.delayed() ? 2 : 1);
        *error = "out of memory for the " + std::to_string(buffers) + " frame buffers of " +
                 std::to_string(frameBytes) + " bytes (" + std::to_string(settings.width) + "x" +
                 std::to_string(settings.height) + " frames)";
        return false;
    }
    const size_t lineBytes = 2 * static_cast<size_t>(settings.width);
    for (int row = 0; row < settings.height; ++row) {
        std::memset(input_.data() + row * pitch_ + lineBytes, 0, pitch_ - lineBytes);
    }
    return !settings.planes420 || !ChromaPlanesGain(mode, settings.height) || OpenPlanes(settings, error);
}

bool Deinterlacer::OpenPlanes(const StreamSettings& settings, std::string* error) {
    // The frame's packed width is even: the planes are half as wide, rows rounded up.
    const int width = settings.width / 2;
    const int height = (settings.height + 1) / 2;
    // Padded to the next width the mode covers (the planar mode covers steps of 8 pixels),
    // the padding repeating each row's last sample.
    constexpr int kMostPadding = 64;
    int padded = width + width % 2;
    while (padded <= width + kMostPadding &&
           !CoversFrame(*mode_, padded, height, settings.fieldOrder, settings.fieldRate)) {
        padded += 2;
    }
    if (padded > width + kMostPadding) return true;  // the frame's own conversion serves
    StreamSettings plane = settings;
    plane.width = padded;
    plane.height = height;
    plane.planes420 = false;
    for (std::unique_ptr<Deinterlacer>& p : planes_) {
        p = std::make_unique<Deinterlacer>();
        if (!p->Open(plane, error)) {
            planes_[0].reset();
            planes_[1].reset();
            return false;
        }
        // Neutral chroma; the luma bytes are written by every Load.
        std::memset(p->input(), 128, static_cast<size_t>(p->pitch()) * static_cast<size_t>(height));
    }
    planeWidth_ = width;
    return true;
}

namespace {

// Where chroma plane `c` (0 U, 1 V) of a 4:2:0 image starts, and its samples' step.
uint8_t* PlaneStart(const vpconvert::Image& image, int c, int* step) {
    if (image.format == vpconvert::Format::kNv12) {
        *step = 2;
        return image.plane[1] + c;
    }
    *step = 1;
    return image.plane[1 + c];
}

}  // namespace

void Deinterlacer::Load(const vpconvert::Image& image, vpconvert::ChromaSiting siting) {
    vpconvert::ToPacked(image, siting, vpconvert::Scan::kFields, input_.data(), pitch_);
    if (!chromaPlanes() || !vpconvert::Is420(image.format)) return;
    const int rows = (image.height + 1) / 2;
    for (int c = 0; c < 2; ++c) {
        Deinterlacer& plane = *planes_[c];
        int step = 1;
        const uint8_t* source = PlaneStart(image, c, &step);
        const int padded = static_cast<int>(plane.pitch_ / 2);  // covers the padded width
        for (int row = 0; row < rows; ++row) {
            const uint8_t* from = source + row * image.stride[step == 2 ? 1 : 1 + c];
            uint8_t* to = plane.input_.data() + row * plane.pitch_;
            for (int x = 0; x < planeWidth_; ++x) to[2 * x] = from[x * step];
            const uint8_t last = from[(planeWidth_ - 1) * step];
            for (int x = planeWidth_; x < padded; ++x) to[2 * x] = last;
        }
    }
}

void Deinterlacer::Store(const Outputs& ready, int i, const vpconvert::Image& image,
                         vpconvert::ChromaSiting siting) const {
    // Chroma on the lines (PAL DV's) sits one frame line higher in the bottom field than a
    // plane of evenly spaced rows has it: an output that keeps the bottom field comes down
    // from the packed frame, which places every row where it is.
    const bool misplaced = siting == vpconvert::ChromaSiting::kCosited && ready.scans[i] == vpconvert::Scan::kKeptBottom;
    if (ready.planes[i][0] == nullptr || !vpconvert::Is420(image.format) || misplaced) {
        vpconvert::FromPacked(ready.frames[i], pitch_, vpconvert::Packing::kYuyv, image, siting, ready.scans[i]);
        return;
    }
    const bool mean = ChromaPlanesMean(*mode_, siting == vpconvert::ChromaSiting::kCosited);
    if (mean) {
        vpconvert::FromPacked(ready.frames[i], pitch_, vpconvert::Packing::kYuyv, image, siting, ready.scans[i]);
    } else {
        for (int row = 0; row < image.height; ++row) {
            const uint8_t* from = ready.frames[i] + row * pitch_;
            uint8_t* to = image.plane[0] + row * image.stride[0];
            for (int x = 0; x < image.width; ++x) to[x] = from[2 * x];
        }
    }
    const int rows = (image.height + 1) / 2;
    const int columns = (image.width + 1) / 2;
    for (int c = 0; c < 2; ++c) {
        int step = 1;
        uint8_t* target = PlaneStart(image, c, &step);
        const ptrdiff_t stride = image.stride[step == 2 ? 1 : 1 + c];
        for (int row = 0; row < rows; ++row) {
            const uint8_t* from = ready.planes[i][c] + row * ready.planePitch;
            uint8_t* to = target + row * stride;
            if (mean) {
                for (int x = 0; x < columns; ++x) {
                    to[x * step] = static_cast<uint8_t>((to[x * step] + from[2 * x] + 1) >> 1);
                }
            } else {
                for (int x = 0; x < columns; ++x) to[x * step] = from[2 * x];
            }
        }
    }
}

double Deinterlacer::processSeconds() const {
    double seconds = processSeconds_;
    for (const std::unique_ptr<Deinterlacer>& plane : planes_) {
        if (plane != nullptr) seconds += plane->processSeconds_;
    }
    return seconds;
}

bool Deinterlacer::Mirror(Outputs* ready, const Outputs* planes, std::string* error) const {
    for (int c = 0; c < 2; ++c) {
        if (planes[c].count != ready->count) {
            *error = "the chroma planes' processors gave " + std::to_string(planes[c].count) + " frames for the " +
                     std::to_string(ready->count) + " of the frame's";
            return false;
        }
        for (int i = 0; i < ready->count; ++i) ready->planes[i][c] = planes[c].frames[i];
    }
    ready->planePitch = planes_[0]->pitch_;
    return true;
}

bool Deinterlacer::Run(uint8_t* destination, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = processor_->ProcessFrame(input_.data(), destination, static_cast<int32_t>(pitch_),
                                                    static_cast<int32_t>(pitch_));
    processSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != DI_S_OK) {
        char code[16];
        std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(result));
        *error = "the library could not deinterlace frame " + std::to_string(framesIn_) + " (result " + code + ")";
        return false;
    }
    return true;
}

void Deinterlacer::Add(Outputs* ready, const uint8_t* frame, int call) const {
    ready->frames[ready->count] = frame;
    ready->scans[ready->count++] =
        vpconvert::OutputScan(mode_->value, fieldOrder_, calls_ > 1 ? DI_OUTPUT_RATE_FIELD : DI_OUTPUT_RATE_FRAME, call);
}

bool Deinterlacer::Process(Outputs* ready, std::string* error, bool passes) {
    if (!ProcessFrame(ready, error, passes)) return false;
    if (!chromaPlanes()) return true;
    Outputs planes[2];
    for (int c = 0; c < 2; ++c) {
        if (!planes_[c]->Process(&planes[c], error, passes)) return false;
    }
    return Mirror(ready, planes, error);
}

bool Deinterlacer::ProcessFrame(Outputs* ready, std::string* error, bool passes) {
    *ready = Outputs();
    ++framesIn_;
    // The early answer for the second frame goes to the held buffers; every other answer
    // is due at once (from the third frame on it shows the frame before, whose outputs
    // replace the held ones).
    const vphost::FrameDelay::Route route = delay_.Next();
    const bool holdBack = route == vphost::FrameDelay::Route::kHold;
    const bool drop = route == vphost::FrameDelay::Route::kOutputPrevious ? lastPasses_ : passes;
    for (int call = 0; call < calls_; ++call) {
        uint8_t* destination = holdBack ? held_[call].data() : output_[call].data();
        if (!Run(destination, error)) return false;
        if (!holdBack && !drop) Add(ready, destination, call);
    }
    delay_.Handed();
    lastPasses_ = passes;
    return true;
}

bool Deinterlacer::Finish(Outputs* ready, std::string* error) {
    if (!FinishFrame(ready, error)) return false;
    if (!chromaPlanes()) return true;
    Outputs planes[2];
    for (int c = 0; c < 2; ++c) {
        if (!planes_[c]->Finish(&planes[c], error)) return false;
    }
    return Mirror(ready, planes, error);
}

bool Deinterlacer::FinishFrame(Outputs* ready, std::string* error) {
    *ready = Outputs();
    const vphost::FrameDelay::Ending ending = delay_.End();
    // What is still due stands for the last frame handed over.
    if (ending == vphost::FrameDelay::Ending::kNothing || lastPasses_) return true;
    for (int call = 0; call < calls_; ++call) {
        if (ending == vphost::FrameDelay::Ending::kSendHeld) {
            Add(ready, held_[call].data(), call);
            continue;
        }
        // input() still holds the last complete frame.
        if (!Run(output_[call].data(), error)) return false;
        Add(ready, output_[call].data(), call);
    }
    return true;
}

bool Deinterlacer::SetFieldOrder(int32_t fieldOrder, Outputs* ready, std::string* error) {
    *ready = Outputs();
    if (fieldOrder == fieldOrder_) return true;
    if (!Finish(ready, error) || !Reorder(fieldOrder, error)) return false;
    for (std::unique_ptr<Deinterlacer>& plane : planes_) {
        if (plane != nullptr && !plane->Reorder(fieldOrder, error)) return false;
    }
    return true;
}

bool Deinterlacer::Reorder(int32_t fieldOrder, std::string* error) {
    int32_t delay = 0;
    if (processor_->SetProperty(DI_PROP_FIELD_ORDER, &fieldOrder) != DI_S_OK) {
        *error = "the library refused the field order";
        return false;
    }
    if (processor_->GetProperty(DI_PROP_DELAY, &delay) != DI_S_OK || delay < 0) delay = 0;
    delay_.Restart(delay);
    fieldOrder_ = fieldOrder;
    return true;
}

}  // namespace dtool
