// The block-motion adaptive mode per frame as a host sees it (through ProcessFrame: the
// kernel, which also writes the new history), SIMD and scalar, and the kernel alone, on
// moving content out of cache, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_frames.h"
#include "bench_modes.h"
#include "interface/VideoProcessor.h"
#include "kernels/two_frame/block_adaptive.h"

namespace {

// The kernel alone against a history of its own, 16-byte aligned as the processor keeps it.
void RunKernel(benchmark::State& state, vp::BlockAdaptiveFn kernel) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(w) * h * 2;
    vpbench::FrameRing src(bytes, 1), dst(bytes, 2);
    vpbench::FillMovingRing(src, w, h);
    std::vector<uint8_t> storage(bytes + 16);
    uint8_t* history = storage.data() + ((16 - (reinterpret_cast<uintptr_t>(storage.data()) & 15)) & 15);
    std::memcpy(history, src.frame(src.count() - 1), bytes);
    size_t i = 0;
    vpbench::Stopwatch loop;
    for (auto _ : state) {
        kernel(dst.frame(i), history, src.frame(i), w, h, 2 * w, 2 * w, 2 * w);
        benchmark::ClobberMemory();
        ++i;
    }
    vpbench::ReportAgainstMemcpy(state, bytes, src, dst, loop.Seconds());
}

}  // namespace

using vpbench::RunMemcpy;
using vpbench::RunProcessorMode;
using vpbench::VideoSizes;

BENCHMARK(RunMemcpy)->Apply(VideoSizes);
#if defined(VP_HAVE_SIMD)
BENCHMARK_CAPTURE(RunProcessorMode, BlockAdaptive_Sse2, DI_MODE_BLOCK_ADAPTIVE, ~0u)
    ->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernel, BlockAdaptiveKernel_Sse2, vp::BlockAdaptiveKernel_Sse2)->Apply(VideoSizes);
#endif
BENCHMARK_CAPTURE(RunProcessorMode, BlockAdaptive_Scalar, DI_MODE_BLOCK_ADAPTIVE, 0u)
    ->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernel, BlockAdaptiveKernel_Scalar, vp::BlockAdaptiveKernel_Scalar)->Apply(VideoSizes);
