// SPDX-License-Identifier: MIT
// One stream through the library. The planar mode's one-frame delay is handled as the
// host helper describes it: the early answer for the second frame is kept only when the
// stream has exactly two frames, and at the end of a longer stream the last frame (still
// in input()) is fed again, which brings out the last frame itself, interpolated with
// itself as its next neighbour. At field rate every frame goes in twice, once per field,
// and all of this holds for the pair of outputs.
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
    if (!Finish(ready, error)) return false;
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
