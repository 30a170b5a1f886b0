// SPDX-License-Identifier: MIT
// The pixel-motion adaptive mode per frame as a host sees it (frame copy, field copy,
// kernel, through ProcessFrame), SIMD and scalar, on moving content out of cache,
// against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_frames.h"
#include "bench_modes.h"
#include "interface/VideoProcessor.h"
#include "kernels/two_frame/pixel_adaptive.h"
#include "kernels/x86/levels.h"

namespace {

// The kernel alone (the frame copy and the field copy on the way), out of cache.
void RunKernel(benchmark::State& state, vp::PixelAdaptiveFn kernel) {
    vpbench::RunPixelAdaptiveKernelOn(state, vpbench::FrameRings(state, true), kernel);
}

[[maybe_unused]] const int kModeBenchmarks = vpbench::RegisterModeBenchmarks("PixelAdaptive", DI_MODE_PIXEL_ADAPTIVE);

}  // namespace

#if defined(VP_HAVE_SIMD)
BENCHMARK_CAPTURE(RunKernel, PixelAdaptiveKernel_Avx2, vp::PixelAdaptiveKernel_Avx2)->Apply(vpbench::VideoSizes);
BENCHMARK_CAPTURE(RunKernel, PixelAdaptiveKernelUyvy_Avx2, vp::PixelAdaptiveKernelUyvy_Avx2)
    ->Apply(vpbench::VideoSizes);
BENCHMARK_CAPTURE(RunKernel, PixelAdaptiveKernel_Sse2, vp::PixelAdaptiveKernel_Sse2)->Apply(vpbench::VideoSizes);
#endif
BENCHMARK_CAPTURE(RunKernel, PixelAdaptiveKernel_Scalar, vp::PixelAdaptiveKernel_Scalar)->Apply(vpbench::VideoSizes);
