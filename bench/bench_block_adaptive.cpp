// The block-motion adaptive mode per frame as a host sees it (through ProcessFrame: the
// kernel, which also writes the new history), SIMD and scalar, and the kernel alone, on
// moving content out of cache, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_frames.h"
#include "common/cpu.h"
#include "interface/VideoProcessor.h"
#include "kernels/two_frame/block_adaptive.h"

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

// Source frames showing moving content, one instant per frame of the ring.
void FillMovingRing(const vpbench::FrameRing& ring, int w, int h) {
    for (size_t f = 0; f < ring.count(); ++f) vpbench::FillMovingFrame(ring.frame(f), w, h, static_cast<int>(f));
}

void RunMode(benchmark::State& state, unsigned cpuMask) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(w) * h * 2;
    vpbench::FrameRing src(bytes, 1), dst(bytes, 2);
    FillMovingRing(src, w, h);
    vp::SetCpuFeatureMask(cpuMask);
    std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter> p(CreateVideoProcessor());
    p->SetFrameSize(w, h);
    const int32_t mode = DI_MODE_BLOCK_ADAPTIVE;
    p->SetProperty(DI_PROP_MODE, &mode);
    // The first frame after the reset only interpolates and allocates the history.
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

// The kernel alone against a history of its own, 16-byte aligned as the processor keeps it.
void RunKernel(benchmark::State& state, vp::BlockAdaptiveFn kernel) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(w) * h * 2;
    vpbench::FrameRing src(bytes, 1), dst(bytes, 2);
    FillMovingRing(src, w, h);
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

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({720, 576})->Args({1024, 576})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Apply(Sizes);
#if defined(VP_HAVE_SIMD)
BENCHMARK_CAPTURE(RunMode, BlockAdaptive_Sse2, ~0u)->Apply(Sizes);
BENCHMARK_CAPTURE(RunKernel, BlockAdaptiveKernel_Sse2, vp::BlockAdaptiveKernel_Sse2)->Apply(Sizes);
#endif
BENCHMARK_CAPTURE(RunMode, BlockAdaptive_Scalar, 0u)->Apply(Sizes);
BENCHMARK_CAPTURE(RunKernel, BlockAdaptiveKernel_Scalar, vp::BlockAdaptiveKernel_Scalar)->Apply(Sizes);
