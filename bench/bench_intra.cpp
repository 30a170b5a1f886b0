// SPDX-License-Identifier: MIT
// The copy, line-interpolation and blend kernels (SIMD and scalar twin) on frames out
// of cache, against memcpy of the same bytes; the blend in place too.
#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "bench_modes.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/kernel.h"
#include "kernels/x86/levels.h"

namespace {

// Calls the kernel directly, without the kernel table, so the level measured is the one named at
// registration.
void RunKernel(benchmark::State& state, vp::KernelFn kernel) {
    const vpbench::FrameRings r(state);
    const int w = r.width, h = r.height;
    // Both pitches are 2 * w because packed frames hold two bytes per pixel with no padding
    // between lines: a width of 720 gives 1440.
    vpbench::TimeFrames(state, r, [&](size_t i) { kernel(r.src.frame(i), r.dst.frame(i), w, h, 2 * w, 2 * w); });
}

// Source and destination the same frame.
void RunKernelInPlace(benchmark::State& state, vp::KernelFn kernel) {
    const vpbench::FrameRings r(state);
    const int w = r.width, h = r.height;
    // The source ring is left out here. Nothing in this function refills a frame between calls, so
    // a frame visited again is blended from its own earlier output, not from fresh content.
    vpbench::TimeFrames(state, r, [&](size_t i) { kernel(r.dst.frame(i), r.dst.frame(i), w, h, 2 * w, 2 * w); });
}

}  // namespace

using vpbench::RunMemcpy;
using vpbench::VideoSizes;

BENCHMARK(RunMemcpy)->Apply(VideoSizes);
#if defined(VP_HAVE_SIMD)
// The capture name becomes part of the benchmark's name, as in RunKernel/FrameCopy_Avx2, which a
// filter can select. No CPU check stands before these calls, so the processor must support the
// level being run.
BENCHMARK_CAPTURE(RunKernel, FrameCopy_Avx2, vp::FrameCopyKernel_Avx2)->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernel, LineInterpolate_Avx2, vp::LineInterpolateKernel_Avx2)->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernel, Blend_Avx2, vp::BlendKernel_Avx2)->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernelInPlace, Blend_Avx2_InPlace, vp::BlendKernel_Avx2)->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernel, FrameCopy_Sse2, vp::FrameCopyKernel_Sse2)->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernel, LineInterpolate_Sse2, vp::LineInterpolateKernel_Sse2)->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernel, Blend_Sse2, vp::BlendKernel_Sse2)->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernelInPlace, Blend_Sse2_InPlace, vp::BlendKernel_Sse2)->Apply(VideoSizes);
#endif
// Kept outside the SIMD guard, so a build without VP_HAVE_SIMD still measures these against
// memcpy.
BENCHMARK_CAPTURE(RunKernel, FrameCopy_Scalar, vp::FrameCopyKernel_Scalar)->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernel, LineInterpolate_Scalar, vp::LineInterpolateKernel_Scalar)->Apply(VideoSizes);
BENCHMARK_CAPTURE(RunKernel, Blend_Scalar, vp::BlendKernel_Scalar)->Apply(VideoSizes);
