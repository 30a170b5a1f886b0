#include "bench_modes.h"

#include <cstring>
#include <memory>

#include "common/cpu.h"
#include "interface/VideoProcessor.h"

namespace vpbench {
namespace {

struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};

size_t FrameBytes(const benchmark::State& state) {
    return static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 2;
}

}  // namespace

void RunMemcpy(benchmark::State& state) {
    const size_t bytes = FrameBytes(state);
    FrameRing src(bytes, 1), dst(bytes, 2);
    size_t i = 0;
    Stopwatch loop;
    for (auto _ : state) {
        std::memcpy(dst.frame(i), src.frame(i), bytes);
        benchmark::ClobberMemory();
        ++i;
    }
    ReportAgainstMemcpy(state, bytes, src, dst, loop.Seconds());
}

void FillMovingRing(const FrameRing& ring, int width, int height) {
    for (size_t f = 0; f < ring.count(); ++f) FillMovingFrame(ring.frame(f), width, height, static_cast<int>(f));
}

void RunProcessorMode(benchmark::State& state, int32_t mode, unsigned cpuMask) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const size_t bytes = FrameBytes(state);
    FrameRing src(bytes, 1), dst(bytes, 2);
    FillMovingRing(src, w, h);
    vp::SetCpuFeatureMask(cpuMask);
    std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter> p(CreateVideoProcessor());
    p->SetFrameSize(w, h);
    p->SetProperty(DI_PROP_MODE, &mode);
    // The first frames after the reset allocate the mode's buffers and have no history.
    p->ProcessFrame(src.frame(src.count() - 2), dst.frame(0), 2 * w, 2 * w);
    p->ProcessFrame(src.frame(src.count() - 1), dst.frame(0), 2 * w, 2 * w);
    size_t i = 0;
    Stopwatch loop;
    for (auto _ : state) {
        if (p->ProcessFrame(src.frame(i), dst.frame(i), 2 * w, 2 * w) != DI_S_OK) state.SkipWithError("refused");
        benchmark::ClobberMemory();
        ++i;
    }
    const double seconds = loop.Seconds();
    vp::SetCpuFeatureMask(~0u);
    ReportAgainstMemcpy(state, bytes, src, dst, seconds);
}

void VideoSizes(benchmark::internal::Benchmark* b) {
    b->Args({720, 576})->Args({1024, 576})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

}  // namespace vpbench
