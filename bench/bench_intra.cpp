// The copy, line-interpolation and blend kernels (SIMD and scalar twin) on frames out
// of cache, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_frames.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/kernel.h"

namespace {

void BM_Memcpy(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(w) * h * 2;
    vpbench::FrameRing src(bytes, 1), dst(bytes, 2);
    size_t i = 0;
    vpbench::Stopwatch loop;
    for (auto _ : state) {
        std::memcpy(dst.frame(i), src.frame(i), bytes);
        benchmark::ClobberMemory();
        ++i;
    }
    vpbench::ReportAgainstMemcpy(state, bytes, src, dst, loop.Seconds());
}

void RunKernel(benchmark::State& state, vp::KernelFn kernel) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(w) * h * 2;
    vpbench::FrameRing src(bytes, 1), dst(bytes, 2);
    size_t i = 0;
    vpbench::Stopwatch loop;
    for (auto _ : state) {
        kernel(src.frame(i), dst.frame(i), w, h, 2 * w, 2 * w);
        benchmark::ClobberMemory();
        ++i;
    }
    vpbench::ReportAgainstMemcpy(state, bytes, src, dst, loop.Seconds());
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({720, 576})->Args({1024, 576})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Apply(Sizes);
#if defined(VP_HAVE_SIMD)
BENCHMARK_CAPTURE(RunKernel, FrameCopy_Sse2, vp::FrameCopyKernel_Sse2)->Apply(Sizes);
BENCHMARK_CAPTURE(RunKernel, LineInterpolate_Sse2, vp::LineInterpolateKernel_Sse2)->Apply(Sizes);
BENCHMARK_CAPTURE(RunKernel, Blend_Sse2, vp::BlendKernel_Sse2)->Apply(Sizes);
#endif
BENCHMARK_CAPTURE(RunKernel, FrameCopy_Scalar, vp::FrameCopyKernel_Scalar)->Apply(Sizes);
BENCHMARK_CAPTURE(RunKernel, LineInterpolate_Scalar, vp::LineInterpolateKernel_Scalar)->Apply(Sizes);
BENCHMARK_CAPTURE(RunKernel, Blend_Scalar, vp::BlendKernel_Scalar)->Apply(Sizes);
