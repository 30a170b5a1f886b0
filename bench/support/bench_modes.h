// SPDX-License-Identifier: MIT
// Benchmark bodies shared by the benchmark programs: memcpy of one frame, and a mode per
// frame as a host drives it (through ProcessFrame) on moving content out of cache. Each
// takes the frame size from the benchmark's arguments (width, height).
#ifndef VP_BENCH_SUPPORT_BENCH_MODES_H
#define VP_BENCH_SUPPORT_BENCH_MODES_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench_frames.h"
#include "kernels/two_frame/pixel_adaptive.h"

namespace vpbench {

// The frame size from the benchmark's arguments and two rings of such packed frames,
// sources and destinations; with `moving`, the sources show moving content, one
// instant per frame.
struct FrameRings {
    explicit FrameRings(const benchmark::State& state, bool moving = false);
    const int width, height;
    const size_t bytes;  // per frame, pitch 2 x width
    FrameRing src, dst;
};

// The first 16-byte aligned byte of `v` (which has 15 bytes to spare), as the processor
// aligns its buffers.
inline uint8_t* Align16(std::vector<uint8_t>& v) {
    return v.data() + ((16 - (reinterpret_cast<uintptr_t>(v.data()) & 15)) & 15);
}

// Calls `step(i)` once per benchmark iteration, `i` counting up from `first` (each step
// handles frame i of the rings), then reports against memcpy of as many frames.
template <class Step>
void TimeFrames(benchmark::State& state, const FrameRings& rings, Step step, size_t first = 0) {
    size_t i = first;
    Stopwatch loop;
    for (auto _ : state) {
        step(i);
        benchmark::ClobberMemory();
        ++i;
    }
    ReportAgainstMemcpy(state, rings.bytes, rings.src, rings.dst, loop.Seconds());
}

// The pixel-adaptive kernel alone per iteration, on frame copies already made (the
// copies themselves out of cache), with its motion buffers set up once.
void RunPixelAdaptiveKernelOn(benchmark::State& state, const FrameRings& rings, vp::PixelAdaptiveFn kernel);

// memcpy of one packed frame per iteration, the yardstick on its own.
void RunMemcpy(benchmark::State& state);

// Every frame of the ring filled with moving content, one instant per frame.
void FillMovingRing(const FrameRing& ring, int width, int height);

// ProcessFrame in `mode` per iteration, after a first frame that sets up the stream, with
// the kernel tables capped at `cpuMask` (0: scalar kernels).
void RunProcessorMode(benchmark::State& state, int32_t mode, unsigned cpuMask);
// The same on rings made by the caller (moving content), for a program that keeps them
// between benchmarks.
void RunProcessorModeOn(benchmark::State& state, const FrameRings& rings, int32_t mode, unsigned cpuMask);

// 720x576, 1024x576 (a pitch of 2 KiB), 1920x1080 and 3840x2160, in microseconds.
void VideoSizes(benchmark::internal::Benchmark* b);

// Registers, at the video sizes, the memcpy yardstick and `mode` through the processor
// with SIMD kernels (where built) and scalar ones, as "RunMemcpy" and
// "RunProcessorMode/<name>_Sse2" / "_Scalar". Returns 0, for a static initialiser.
int RegisterModeBenchmarks(const char* name, int32_t mode);

}  // namespace vpbench

#endif  // VP_BENCH_SUPPORT_BENCH_MODES_H
