// The planar mode answers the first two frames at once and, from the third frame on,
// returns frame n-1 when frame n arrives. Frame 2 therefore comes out twice: early
// (line-interpolated) and again, motion-adaptive, on the third call; the early copy is
// kept only when the stream has exactly two frames. At the end of a longer stream the
// last frame is fed again, which brings out the last frame itself, interpolated with
// itself as its next neighbour; that extra output stands for the last frame.
#include "session.h"

#include <chrono>
#include <cstdio>
#include <new>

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
    try {
        for (std::vector<uint8_t>& input : inputs_) input.assign(frameBytes, 0);
        output_.assign(frameBytes, 0);
        if (mode.oneFrameLate) held_.assign(frameBytes, 0);
    } catch (const std::bad_alloc&) {
        *error = "out of memory for " + std::to_string(width) + "x" + std::to_string(height) + " frames";
        return false;
    }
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

bool Deinterlacer::Run(const uint8_t* source, uint8_t* destination, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t result =
        processor_->ProcessFrame(source, destination, static_cast<int32_t>(pitch_), static_cast<int32_t>(pitch_));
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
    const uint8_t* source = inputs_[nextInput_].data();
    nextInput_ ^= 1;
    ++framesIn_;
    const bool holdBack = mode_->oneFrameLate && framesIn_ == 2;
    uint8_t* destination = holdBack ? held_.data() : output_.data();
    if (!Run(source, destination, error)) return false;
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
    // The last complete frame is in the buffer before NextInput().
    if (!Run(inputs_[nextInput_ ^ 1].data(), output_.data(), error)) return false;
    *ready = output_.data();
    return true;
}

}  // namespace dtool
