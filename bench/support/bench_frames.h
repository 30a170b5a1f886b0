// SPDX-License-Identifier: MIT
// Benchmark support: rings of frames larger than the last-level cache, so every
// iteration works out of cache, and the speed of memcpy on the same bytes, measured in
// the same process, as the yardstick each benchmark reports its ratio against.
#ifndef VP_BENCH_SUPPORT_BENCH_FRAMES_H
#define VP_BENCH_SUPPORT_BENCH_FRAMES_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vpbench {

// Frames of `bytesPerFrame` each, 64-byte aligned, filled with `seed`-dependent content,
// enough for twice the last-level cache the machine reports, within 32..64 MB (at least
// three frames).
class FrameRing {
public:
    FrameRing(size_t bytesPerFrame, uint32_t seed);
    ~FrameRing();
    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;

    size_t count() const { return frames_.size(); }
    uint8_t* frame(size_t i) const { return frames_[i % frames_.size()]; }

private:
    std::vector<uint8_t*> frames_;
};

// Moving interlaced test content: a packed 4:2:2 frame of width x height (pitch
// 2 x width) showing a static background with edges and text-like strokes moving by
// `frameIndex` pixels, fields taken from successive instants.
void FillMovingFrame(uint8_t* frame, int width, int height, int frameIndex);

// Wall-clock seconds since construction; start one just before the benchmark loop.
class Stopwatch {
public:
    Stopwatch();
    double Seconds() const;

private:
    int64_t startNs_;
};

// Sets bytes/s, frames/s and the "vs_memcpy" counter after a benchmark loop in which
// each iteration handled one frame of `bytesPerFrame` bytes in `loopSeconds` in all.
// The yardstick is memcpy of the same number of frames between the same two rings, run
// right after the loop, so both see the same memory and the same machine state.
void ReportAgainstMemcpy(benchmark::State& state, size_t bytesPerFrame, const FrameRing& src,
                         const FrameRing& dst, double loopSeconds);

}  // namespace vpbench

#endif  // VP_BENCH_SUPPORT_BENCH_FRAMES_H
