// SPDX-License-Identifier: MIT
#include "bench_frames.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <random>

namespace vpbench {
namespace {

// sysconf gives 0 or -1 for a level it cannot report, so the L2 size and then 32 MiB stand in.
size_t LastLevelCacheBytes() {
    long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
    if (l3 <= 0) l3 = sysconf(_SC_LEVEL2_CACHE_SIZE);
    return l3 > 0 ? static_cast<size_t>(l3) : (32u << 20);
}

// Bytes of one ring: twice the reported last-level cache, within 32..64 MB. Machines
// (virtual ones above all) may report a cache far larger than the real one; a ring sized
// from such a figure alone would take gigabytes, as every frame size keeps rings of its
// own for the whole run.
size_t RingBytes() {
    constexpr size_t kMin = size_t{32} << 20, kMax = size_t{64} << 20;
    const size_t wanted = 2 * LastLevelCacheBytes();
    return wanted < kMin ? kMin : wanted > kMax ? kMax : wanted;
}

}  // namespace

FrameRing::FrameRing(size_t bytesPerFrame, uint32_t seed) {
    static const bool noted = [] {
        if (2 * LastLevelCacheBytes() > RingBytes())
            std::fprintf(stderr, "frame rings of %zu MB: the machine reports a %zu MB cache, so frames may stay in it\n",
                         RingBytes() >> 20, LastLevelCacheBytes() >> 20);
        return true;
    }();
    (void)noted;
    size_t n = RingBytes() / (bytesPerFrame ? bytesPerFrame : 1) + 1;
    if (n < 3) n = 3;
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) {
        void* p = nullptr;
        if (posix_memalign(&p, 64, bytesPerFrame + 64) != 0) std::abort();
        auto* f = static_cast<uint8_t*>(p);
        std::memset(f, static_cast<int>(rng() & 0xFF), bytesPerFrame);
        frames_.push_back(f);
    }
}

FrameRing::~FrameRing() {
    for (uint8_t* f : frames_) std::free(f);
}

void FillMovingFrame(uint8_t* frame, int width, int height, int frameIndex) {
    for (int r = 0; r < height; ++r) {
        uint8_t* line = frame + static_cast<ptrdiff_t>(r) * 2 * width;
        // Odd lines belong to the later field: objects have moved on by half a step.
        const int t = 2 * frameIndex + (r & 1);
        for (int x = 0; x < width; ++x) {
            int y = 40 + ((x * 3 + r * 2) & 63);                     // textured background
            // The mask repeats the bar every 128 pixels and wraps negative differences: in frame 1
            // a bar starts at x = 8 on even lines (t = 2) and at x = 12 on odd ones (t = 3).
            if (((x - 4 * t) & 127) < 24) y = 220;                    // moving bright bar
            if (((x + r - 2 * t) & 255) < 3) y = 16;                  // moving diagonal
            if (r > height / 3 && r < height / 3 + 40 && ((x + 6 * t) % 97) < 5) y = 235;  // strokes
            line[2 * x] = static_cast<uint8_t>(y);
            line[2 * x + 1] = static_cast<uint8_t>((x & 1) ? 128 + ((x + t) & 31) : 128 - ((r + t) & 31));
        }
    }
}

Stopwatch::Stopwatch()
    : startNs_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count()) {}

double Stopwatch::Seconds() const {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<double>(now - startNs_) * 1e-9;
}

void ReportAgainstMemcpy(benchmark::State& state, size_t bytesPerFrame, const FrameRing& src,
                         const FrameRing& dst, double loopSeconds) {
    const int64_t frames = static_cast<int64_t>(state.iterations());
    Stopwatch copyTime;
    for (int64_t i = 0; i < frames; ++i) {
        std::memcpy(dst.frame(static_cast<size_t>(i)), src.frame(static_cast<size_t>(i)), bytesPerFrame);
        benchmark::ClobberMemory();
    }
    const double memcpySeconds = copyTime.Seconds();
    state.SetBytesProcessed(frames * static_cast<int64_t>(bytesPerFrame));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // Higher is faster: 2 s of loop against 0.5 s of copying gives 0.25.
    state.counters["vs_memcpy"] = loopSeconds > 0 ? memcpySeconds / loopSeconds : 0.0;
}

}  // namespace vpbench
