// Benchmark bodies shared by the mode benchmarks: memcpy of one frame, and a mode per
// frame as a host drives it (through ProcessFrame) on moving content out of cache. Each
// takes the frame size from the benchmark's arguments (width, height).
#ifndef VP_BENCH_SUPPORT_BENCH_MODES_H
#define VP_BENCH_SUPPORT_BENCH_MODES_H

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_frames.h"

namespace vpbench {

// memcpy of one packed frame per iteration, the yardstick on its own.
void RunMemcpy(benchmark::State& state);

// Every frame of the ring filled with moving content, one instant per frame.
void FillMovingRing(const FrameRing& ring, int width, int height);

// ProcessFrame in `mode` per iteration, after a first frame that sets up the stream, with
// the kernel tables capped at `cpuMask` (0: scalar kernels).
void RunProcessorMode(benchmark::State& state, int32_t mode, unsigned cpuMask);

// 720x576, 1024x576 (a pitch of 2 KiB), 1920x1080 and 3840x2160, in microseconds.
void VideoSizes(benchmark::internal::Benchmark* b);

}  // namespace vpbench

#endif  // VP_BENCH_SUPPORT_BENCH_MODES_H
