// The planar mode answers the first two frames at once and, from the third frame on,
// returns frame n-1 when frame n arrives. Frame 2 therefore comes out twice: early
// (line-interpolated) and again, motion-adaptive, on the third call; the early copy is
// kept only when the stream has exactly two frames. At the end of a longer stream the
// last frame is fed again, which brings out the last frame itself, interpolated with
// itself as its next neighbour; that extra output stands for the last frame.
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

bool Deinterlacer::Open(const ModeInfo& mode, int width, int height, std::string* error) {
    mode_ = &mode;
    pitch_ = static_cast<ptrdiff_t>(PitchFor(width));
    const size_t frameBytes = static_cast<size_t>(pitch_) * static_cast<size_t>(height);
    // The buffers are not zero-filled: every line is written before it is read. Only the
    // padding at the end of each input line is cleared, as the library reads whole units.
    const int buffers = mode.oneFrameLate ? 3 : 2;
    if (!input_.Reserve(frameBytes) || !output_.Reserve(frameBytes) ||
        (mode.oneFrameLate && !held_.Reserve(frameBytes))) {
        *error = "out of memory for the " + std::to_string(buffers) + " frame buffers of " +
                 std::to_string(frameBytes) + " bytes (" + std::to_string(width) + "x" + std::to_string(height) +
                 " frames)";
        return false;
    }
    const size_t lineBytes = 2 * static_cast<size_t>(width);
    for (int row = 0; row < height; ++row) std::memset(input_.data() + row * pitch_ + lineBytes, 0, pitch_ - lineBytes);
    processor_ = CreateVideoProcessor();
    if (processor_ == nullptr) {
        *error = "the library could not create a processor";
        return false;
    }
    processor_->SetFrameSize(width, height);
    int32_t current = 0;
    if (processor_->SetProperty(DI_PROP_MODE, &mode.value) != DI_S_OK ||
        processor_->GetProperty(DI_PROP_MODE, &current) != DI_S_OK || current != mode.value) {
        *error = std::string("the library refused mode '") + mode.name + "'";
        return false;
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

bool Deinterlacer::Process(const uint8_t** ready, std::string* error) {
    *ready = nullptr;
    ++framesIn_;
    const bool holdBack = mode_->oneFrameLate && framesIn_ == 2;
    uint8_t* destination = holdBack ? held_.data() : output_.data();
    if (!Run(destination, error)) return false;
    if (!holdBack) *ready = destination;
    return true;
}

bool Deinterlacer::Finish(const uint8_t** ready, std::string* error) {
    *ready = nullptr;
    if (!mode_->oneFrameLate || framesIn_ < 2) return true;
    if (framesIn_ == 2) {
        *ready = held_.data();
        return true;
    }
    // input() still holds the last complete frame.
    if (!Run(output_.data(), error)) return false;
    *ready = output_.data();
    return true;
}

}  // namespace dtool
