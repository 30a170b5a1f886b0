// SPDX-License-Identifier: MIT
// The planar mode's luma and U plane interpolation (SSE3 and scalar twin) on the planes of
// moving content out of cache, against memcpy of one packed frame (2 x width x height
// bytes), the yardstick of every planar-mode stage.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_frames.h"
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"
#include "kernels/x86/levels.h"

namespace {

enum class Stage { kLuma, kChroma };

// Ring frame i holds the Y plane (width x height) and then the U plane (width / 2 x height)
// of moving frame i, as the split leaves them.
void FillPlanes(const vpbench::FrameRing& ring, int width, int height) {
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    std::vector<uint8_t> packed(2 * lumaBytes);
    for (size_t i = 0; i < ring.count(); ++i) {
        vpbench::FillMovingFrame(packed.data(), width, height, static_cast<int>(i));
        uint8_t* y = ring.frame(i);
        uint8_t* u = y + lumaBytes;
        for (size_t p = 0; p < lumaBytes; ++p) y[p] = packed[2 * p];
        for (size_t c = 0; c < lumaBytes / 2; ++c) u[c] = packed[4 * c + 1];
    }
}

void RunStage(benchmark::State& state, Stage stage,
              vp::PlaneInterpolateFn interpolate) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t packedBytes = static_cast<size_t>(w) * h * 2;
    vpbench::FrameRing planes(packedBytes, 1), results(packedBytes, 2);
    FillPlanes(planes, w, h);
    const size_t offset = stage == Stage::kLuma ? 0 : static_cast<size_t>(w) * h;
    const int planeWidth = stage == Stage::kLuma ? w : w / 2;
    size_t i = 0;
    vpbench::Stopwatch loop;
    for (auto _ : state) {
        // Frames i, i + 1 and i + 2 are the previous, current and next frames.
        interpolate(results.frame(i), planes.frame(i) + offset, planes.frame(i + 1) + offset,
                    planes.frame(i + 2) + offset, planeWidth, h, vp::kWholeFrame);
        benchmark::ClobberMemory();
        ++i;
    }
    vpbench::ReportAgainstMemcpy(state, packedBytes, planes, results, loop.Seconds());
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

}  // namespace

#if defined(VP_HAVE_SIMD)
BENCHMARK_CAPTURE(RunStage, Luma_Avx512, Stage::kLuma, vp::InterpolateLumaPlane_Avx512)->Apply(Sizes);
BENCHMARK_CAPTURE(RunStage, Chroma_Avx512, Stage::kChroma, vp::InterpolateChromaPlane_Avx512)->Apply(Sizes);
BENCHMARK_CAPTURE(RunStage, Luma_Avx2, Stage::kLuma, vp::InterpolateLumaPlane_Avx2)->Apply(Sizes);
BENCHMARK_CAPTURE(RunStage, Chroma_Avx2, Stage::kChroma, vp::InterpolateChromaPlane_Avx2)->Apply(Sizes);
BENCHMARK_CAPTURE(RunStage, Luma_Sse3, Stage::kLuma, vp::InterpolateLumaPlane_Sse3)->Apply(Sizes);
BENCHMARK_CAPTURE(RunStage, Chroma_Sse3, Stage::kChroma, vp::InterpolateChromaPlane_Sse3)->Apply(Sizes);
#endif
BENCHMARK_CAPTURE(RunStage, Luma_Scalar, Stage::kLuma, vp::InterpolateLumaPlane_Scalar)->Apply(Sizes);
BENCHMARK_CAPTURE(RunStage, Chroma_Scalar, Stage::kChroma, vp::InterpolateChromaPlane_Scalar)->Apply(Sizes);
