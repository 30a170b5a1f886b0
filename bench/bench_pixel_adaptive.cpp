// The pixel-motion adaptive mode per frame as a host sees it (frame copy, field copy,
// kernel, through ProcessFrame), SIMD and scalar, on moving content out of cache,
// against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_frames.h"
#include "common/cpu.h"
#include "interface/VideoProcessor.h"
#include "kernels/two_frame/pixel_adaptive.h"

namespace {

struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};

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

void RunMode(benchmark::State& state, unsigned cpuMask) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(w) * h * 2;
    vpbench::FrameRing src(bytes, 1), dst(bytes, 2);
    for (size_t f = 0; f < src.count(); ++f) vpbench::FillMovingFrame(src.frame(f), w, h, static_cast<int>(f));
    vp::SetCpuFeatureMask(cpuMask);
    std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter> p(CreateVideoProcessor());
    p->SetFrameSize(w, h);
    const int32_t mode = DI_MODE_PIXEL_ADAPTIVE;
    p->SetProperty(DI_PROP_MODE, &mode);
    // The first frame after the reset only interpolates and allocates the copies.
    p->ProcessFrame(src.frame(src.count() - 1), dst.frame(0), 2 * w, 2 * w);
    size_t i = 0;
    vpbench::Stopwatch loop;
    for (auto _ : state) {
        if (p->ProcessFrame(src.frame(i), dst.frame(i), 2 * w, 2 * w) != DI_S_OK) state.SkipWithError("refused");
        benchmark::ClobberMemory();
        ++i;
    }
    const double seconds = loop.Seconds();
    vp::SetCpuFeatureMask(~0u);
    vpbench::ReportAgainstMemcpy(state, bytes, src, dst, seconds);
}

// The kernel alone on frame copies already made (the copies themselves out of cache).
void RunKernel(benchmark::State& state, vp::PixelAdaptiveFn kernel) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(w) * h * 2;
    vpbench::FrameRing src(bytes, 1), dst(bytes, 2);
    for (size_t f = 0; f < src.count(); ++f) vpbench::FillMovingFrame(src.frame(f), w, h, static_cast<int>(f));
    std::vector<uint8_t> memory(static_cast<size_t>(w) * h + 64), diff(static_cast<size_t>(h) * (w + 32) + 64),
        smooth(2 * static_cast<size_t>(w) + 64);
    auto align = [](std::vector<uint8_t>& v) {
        return v.data() + ((16 - (reinterpret_cast<uintptr_t>(v.data()) & 15)) & 15);
    };
    const vp::PixelAdaptiveBuffers buffers{align(memory), align(diff), w + 32, align(smooth)};
    size_t i = 1;
    vpbench::Stopwatch loop;
    for (auto _ : state) {
        kernel(dst.frame(i), src.frame(i), src.frame(i - 1), w, h, 2 * w, 2 * w, buffers);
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
BENCHMARK_CAPTURE(RunMode, PixelAdaptive_Sse2, ~0u)->Apply(Sizes);
BENCHMARK_CAPTURE(RunKernel, PixelAdaptiveKernel_Sse2, vp::PixelAdaptiveKernel_Sse2)->Apply(Sizes);
#endif
BENCHMARK_CAPTURE(RunMode, PixelAdaptive_Scalar, 0u)->Apply(Sizes);
BENCHMARK_CAPTURE(RunKernel, PixelAdaptiveKernel_Scalar, vp::PixelAdaptiveKernel_Scalar)->Apply(Sizes);
