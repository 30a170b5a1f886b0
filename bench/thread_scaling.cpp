// SPDX-License-Identifier: MIT
// How a mode's frame time scales with the processor's slice threads: one processor per
// thread count, each fed the same moving frames out of cache, timed in interleaved rounds
// (every round times every count once, the order rotating from round to round, so that
// drift in the machine's speed reaches all counts alike). Prints, per mode and count, the
// median wall time per frame and the median, lowest and highest of the per-round speed-ups
// over one thread.
//
// Usage: thread_scaling [width height [rounds [frames per round]]]   (1920 1080 9 24)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_frames.h"
#include "interface/VideoProcessor.h"
#include "interface/VideoProcessorHost.h"

namespace {

struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};
using Processor = std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter>;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int w = argc > 2 ? std::atoi(argv[1]) : 1920;
    const int h = argc > 2 ? std::atoi(argv[2]) : 1080;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 9;
    const int frames = argc > 4 ? std::atoi(argv[4]) : 24;
    if (w <= 0 || h <= 0 || rounds <= 0 || frames <= 0) {
        std::fprintf(stderr, "usage: %s [width height [rounds [frames per round]]]\n", argv[0]);
        return 2;
    }
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
    vpbench::FrameRing src(bytes, 1), dst(bytes, 2);
    for (size_t f = 0; f < src.count(); ++f) vpbench::FillMovingFrame(src.frame(f), w, h, static_cast<int>(f));

    const int32_t modes[] = {DI_MODE_PLANAR_ADAPTIVE, DI_MODE_MOTION_COMPENSATED};
    const int32_t counts[] = {1, 2, 4, 8};
    constexpr int kCounts = 4;
    std::printf("%dx%d, %d rounds of %d frames; wall ms per frame (median) and speed-up over 1 thread "
                "(median of per-round ratios, lowest..highest)\n\n",
                w, h, rounds, frames);
    std::printf("| mode | threads | ms per frame | speed-up |\n|---|---|---|---|\n");
    for (int32_t mode : modes) {
        Processor p[kCounts];
        size_t next = 0;
        for (int c = 0; c < kCounts; ++c) {
            p[c].reset(CreateVideoProcessor());
            p[c]->SetFrameSize(w, h);
            p[c]->SetProperty(DI_PROP_MODE, &mode);
            p[c]->SetProperty(DI_PROP_THREADS, &counts[c]);
            // The frames without history, and the workers' start.
            for (int i = 0; i < 3; ++i) p[c]->ProcessFrame(src.frame(i), dst.frame(i), 2 * w, 2 * w);
        }
        std::vector<double> perFrame[kCounts];
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < kCounts; ++k) {
                const int c = (r + k) % kCounts;
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < frames; ++i, ++next) {
                    if (p[c]->ProcessFrame(src.frame(next), dst.frame(next), 2 * w, 2 * w) != DI_S_OK) {
                        std::fprintf(stderr, "a frame was refused\n");
                        return 1;
                    }
                }
                const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                perFrame[c].push_back(took.count() / frames);
            }
        }
        const char* name = "?";
        for (const vphost::ModeName& m : vphost::kModeNames) {
            if (m.value == mode) name = m.name;
        }
        for (int c = 0; c < kCounts; ++c) {
            std::vector<double> ratios;
            for (int r = 0; r < rounds; ++r) ratios.push_back(perFrame[0][r] / perFrame[c][r]);
            std::printf("| %s | %d | %.2f | %.2fx (%.2f..%.2f) |\n", name, counts[c], Median(perFrame[c]),
                        Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()));
        }
    }
    return 0;
}
