// SPDX-License-Identifier: MIT
// A minimal host: creates a processor, sizes it, and runs every mode over a short
// generated interlaced clip (a bright bar moving across a textured background), printing
// how close each mode's output comes to the progressive picture at the time it shows.
// The clip is top field first: the even lines show instant 2f, the odd lines 2f + 1. At
// frame rate with that field order every mode keeps the top field, so each output shows
// the instant of its frame's top field (bypass and weave give both fields as they are).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"

namespace {

constexpr int kWidth = 320, kHeight = 240, kPitch = 2 * kWidth, kFrames = 8;

// Progressive picture at time t (in fields): luma texture with a moving bar, flat chroma.
void Render(std::vector<uint8_t>& frame, int t) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int luma = 60 + ((x / 8 + y / 8) & 1) * 40;
            if (((x - 6 * t) % kWidth + kWidth) % kWidth < 40) luma = 230;
            frame[y * kPitch + 2 * x] = static_cast<uint8_t>(luma);
            frame[y * kPitch + 2 * x + 1] = 128;
        }
    }
}

// The mean squared luma error of `out` against `truth`.
double LumaMse(const std::vector<uint8_t>& out, const std::vector<uint8_t>& truth) {
    double sum = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double d = out[y * kPitch + 2 * x] - truth[y * kPitch + 2 * x];
            sum += d * d;
        }
    }
    return sum / (kWidth * kHeight);
}

}  // namespace

int main() {
    std::vector<uint8_t> woven(kPitch * kHeight), out(kPitch * kHeight), odd(kPitch * kHeight);
    std::vector<std::vector<uint8_t>> top(kFrames, std::vector<uint8_t>(kPitch * kHeight));  // instant 2f of frame f
    CPelkBaseVideoProcessor* processor = CreateVideoProcessor();
    if (processor == nullptr) {
        std::fprintf(stderr, "example_host: could not create a processor\n");
        return 1;
    }
    std::printf("%-19s %s\n", "mode", "luma PSNR (dB) against the picture at the time of the field each output keeps");
    for (const vphost::ModeName& mode : vphost::kModeNames) {
        int32_t delay = 0;
        const vphost::Refused refused = vphost::Configure(
            processor, {kWidth, kHeight, mode.value, DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FRAME}, &delay);
        if (refused != vphost::Refused::kNothing) return 1;
        // The planar and motion-compensated modes answer one frame late: the helper says
        // which frame each call returns.
        vphost::FrameDelay frames;
        frames.Restart(delay);
        double mse = 0;
        int measured = 0;
        for (int f = 0; f < kFrames; ++f) {
            Render(top[f], 2 * f);
            Render(odd, 2 * f + 1);
            for (int y = 0; y < kHeight; ++y) {
                const std::vector<uint8_t>& field = (y & 1) ? odd : top[f];
                std::copy(field.begin() + y * kPitch, field.begin() + (y + 1) * kPitch, woven.begin() + y * kPitch);
            }
            const vphost::FrameDelay::Route route = frames.Next();
            if (processor->ProcessFrame(woven.data(), out.data(), kPitch, kPitch) != DI_S_OK) return 1;
            frames.Handed();
            if (route == vphost::FrameDelay::Route::kHold) continue;  // an early answer, answered again next call
            // The first two frames let the modes with history fill it.
            const int shown = route == vphost::FrameDelay::Route::kOutputPrevious ? f - 1 : f;
            if (shown < 2) continue;
            mse += LumaMse(out, top[shown]);
            ++measured;
        }
        mse /= measured;
        std::printf("%-19s %.2f\n", mode.alias, mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0);
    }
    processor->FreeBuffers();
    delete processor;
    return 0;
}
