// SPDX-License-Identifier: MIT
// A minimal host: creates a processor, sizes it, and runs every mode over a short
// generated interlaced clip (a bright bar moving across a textured background), printing
// how far each mode's output lies from the progressive frames the clip was woven from.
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

}  // namespace

int main() {
    struct Mode {
        int32_t value;
        const char* name;
    };
    const Mode modes[] = {{DI_MODE_BYPASS, "bypass"},
                          {DI_MODE_WEAVE, "weave"},
                          {DI_MODE_LINE_INTERPOLATE, "line interpolate"},
                          {DI_MODE_BLEND, "blend"},
                          {DI_MODE_BLOCK_ADAPTIVE, "block adaptive"},
                          {DI_MODE_PLANAR_ADAPTIVE, "planar adaptive"},
                          {DI_MODE_PIXEL_ADAPTIVE, "pixel adaptive"}};
    std::vector<uint8_t> even(kPitch * kHeight), odd(kPitch * kHeight), woven(kPitch * kHeight),
        out(kPitch * kHeight), previousEven(kPitch * kHeight);
    CPelkBaseVideoProcessor* processor = CreateVideoProcessor();
    if (processor == nullptr) {
        std::fprintf(stderr, "example_host: could not create a processor\n");
        return 1;
    }
    processor->SetFrameSize(kWidth, kHeight);
    std::printf("%-18s %s\n", "mode", "mean |error| of luma vs the even field's instant (last frame)");
    for (const Mode& mode : modes) {
        if (processor->SetProperty(DI_PROP_MODE, &mode.value) != DI_S_OK) return 1;
        // The planar mode answers one frame late: the helper says which frame each call returns.
        int32_t delay = 0;
        processor->GetProperty(DI_PROP_DELAY, &delay);
        vphost::FrameDelay frames;
        frames.Restart(delay);
        double error = 0;
        for (int f = 0; f < kFrames; ++f) {
            // Even lines show instant 2f, odd lines instant 2f + 1: one interlaced frame.
            previousEven = even;
            Render(even, 2 * f);
            Render(odd, 2 * f + 1);
            for (int y = 0; y < kHeight; ++y) {
                const std::vector<uint8_t>& field = (y & 1) ? odd : even;
                std::copy(field.begin() + y * kPitch, field.begin() + (y + 1) * kPitch, woven.begin() + y * kPitch);
            }
            const bool previous = frames.Next() == vphost::FrameDelay::Route::kOutputPrevious;
            if (processor->ProcessFrame(woven.data(), out.data(), kPitch, kPitch) != DI_S_OK) return 1;
            frames.Handed();
            const std::vector<uint8_t>& reference = previous ? previousEven : even;
            error = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) error += std::abs(out[y * kPitch + 2 * x] - reference[y * kPitch + 2 * x]);
            }
            error /= kWidth * kHeight;
        }
        std::printf("%-18s %.2f\n", mode.name, error);
    }
    processor->FreeBuffers();
    delete processor;
    return 0;
}
