// The planar mode (the library's delay of one frame) answers the first two frames at once
// and, from the third frame on, returns frame n-1 when frame n arrives. Frame 2 therefore
// comes out twice: early (line-interpolated) and again, motion-adaptive, on the third
// frame; the early copy is kept only when the stream has exactly two frames. At the end of
// a longer stream the last frame is fed again, which brings out the last frame itself,
// interpolated with itself as its next neighbour; that extra output stands for the last
// frame. At field rate every frame goes in twice, once per field, and all of this holds
// for the pair of outputs.
#include "session.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "VideoProcessor.h"

namespace dtool {

Deinterlacer::~Deinterlacer() {
    if (processor_ != nullptr) {
        processor_->FreeBuffers();
        delete processor_;
    }
}

bool Deinterlacer::Open(const StreamSettings& settings, std::string* error) {
    const ModeInfo& mode = *settings.mode;
    pitch_ = static_cast<ptrdiff_t>(PitchFor(settings.width));
    calls_ = settings.fieldRate ? 2 : 1;
    processor_ = CreateVideoProcessor();
    if (processor_ == nullptr) {
        *error = "the library could not create a processor";
        return false;
    }
    processor_->SetFrameSize(settings.width, settings.height);
    const int32_t rate = settings.fieldRate ? DI_OUTPUT_RATE_FIELD : DI_OUTPUT_RATE_FRAME;
    int32_t current = 0;
    if (processor_->SetProperty(DI_PROP_MODE, &mode.value) != DI_S_OK ||
        processor_->GetProperty(DI_PROP_MODE, &current) != DI_S_OK || current != mode.value) {
        *error = std::string("the library refused mode '") + mode.name + "'";
        return false;
    }
    if (processor_->SetProperty(DI_PROP_FIELD_ORDER, &settings.fieldOrder) != DI_S_OK ||
        processor_->SetProperty(DI_PROP_OUTPUT_RATE, &rate) != DI_S_OK) {
        *error = "the library refused the field order or the output rate";
        return false;
    }
    int32_t delay = 0;
    if (processor_->GetProperty(DI_PROP_DELAY, &delay) != DI_S_OK || delay < 0 || delay > 1) {
        *error = "the library reports a delay of " + std::to_string(delay) + " frames, which the command cannot flush";
        return false;
    }
    delay_ = delay;

    const size_t frameBytes = static_cast<size_t>(pitch_) * static_cast<size_t>(settings.height);
    // The buffers are not zero-filled: every line is written before it is read. Only the
    // padding at the end of each input line is cleared, as the library reads whole units.
    bool allocated = input_.Reserve(frameBytes);
    for (int call = 0; call < calls_; ++call) {
        allocated = allocated && output_[call].Reserve(frameBytes) && (delay_ == 0 || held_[call].Reserve(frameBytes));
    }
    if (!allocated) {
        const int buffers = 1 + calls_ * (1 + delay_);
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

bool Deinterlacer::Process(Outputs* ready, std::string* error) {
    *ready = Outputs();
    ++framesIn_;
    const bool holdBack = delay_ > 0 && framesIn_ == 2;
    for (int call = 0; call < calls_; ++call) {
        uint8_t* destination = holdBack ? held_[call].data() : output_[call].data();
        if (!Run(destination, error)) return false;
        if (!holdBack) ready->frames[ready->count++] = destination;
    }
    return true;
}

bool Deinterlacer::Finish(Outputs* ready, std::string* error) {
    *ready = Outputs();
    if (delay_ == 0 || framesIn_ < 2) return true;
    for (int call = 0; call < calls_; ++call) {
        if (framesIn_ == 2) {
            ready->frames[ready->count++] = held_[call].data();
            continue;
        }
        // input() still holds the last complete frame.
        if (!Run(output_[call].data(), error)) return false;
        ready->frames[ready->count++] = output_[call].data();
    }
    return true;
}

}  // namespace dtool
