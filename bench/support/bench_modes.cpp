// SPDX-License-Identifier: MIT
#include "bench_modes.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/cpu.h"
#include "interface/VideoProcessor.h"

namespace vpbench {
namespace {

// Runs benchmark bodies over two frame rings sized from the benchmark's arguments, either calling
// one kernel directly or driving a whole processor through ProcessFrame. Each body does its set-up
// first and then hands a per-frame step to TimeFrames, so allocation and stream start stay out of
// the measured time. Registration binds a mode and a CPU mask to the processor body.
struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};

}  // namespace

void RunPixelAdaptiveKernelOn(benchmark::State& state, const FrameRings& r, vp::PixelAdaptiveFn kernel) {
    const int w = r.width, h = r.height;
    // The 64 spare bytes cover the up to 15 that Align16 skips. Rows of diff are w + 32 apart, so
    // 720x576 takes 576 * 752 + 64 = 433216 bytes.
    std::vector<uint8_t> memory(static_cast<size_t>(w) * h + 64), diff(static_cast<size_t>(h) * (w + 32) + 64),
        smooth(2 * static_cast<size_t>(w) + 64);
    const vp::PixelAdaptiveBuffers buffers{Align16(memory), Align16(diff), w + 32, Align16(smooth)};
    // The frame copy goes into one buffer; the ring's frame before stands for the previous copy.
    std::vector<uint8_t> copy(r.bytes + 64);
    uint8_t* current = Align16(copy);
    // Counting starts at 1 because the step reads frame i - 1. From 0 the index would wrap to the
    // largest size_t, which in a ring of three is frame 0 again, leaving no motion to detect.
    TimeFrames(
        state, r,
        [&](size_t i) {
            kernel(r.src.frame(i), r.dst.frame(i), current, r.src.frame(i - 1), w, h, 2 * w, 2 * w, 2 * w, buffers);
        },
        1);
}

FrameRings::FrameRings(const benchmark::State& state, bool moving)
    : width(static_cast<int>(state.range(0))),
      height(static_cast<int>(state.range(1))),
      bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 2),
      src(bytes, 1),
      dst(bytes, 2) {
    if (moving) FillMovingRing(src, width, height);
}

void RunMemcpy(benchmark::State& state) {
    const FrameRings r(state);
    TimeFrames(state, r, [&](size_t i) { std::memcpy(r.dst.frame(i), r.src.frame(i), r.bytes); });
}

void FillMovingRing(const FrameRing& ring, int width, int height) {
    for (size_t f = 0; f < ring.count(); ++f) FillMovingFrame(ring.frame(f), width, height, static_cast<int>(f));
}

void RunProcessorMode(benchmark::State& state, int32_t mode, unsigned cpuMask) {
    const FrameRings r(state, true);
    RunProcessorModeOn(state, r, mode, cpuMask);
}

void RunProcessorModeOn(benchmark::State& state, const FrameRings& r, int32_t mode, unsigned cpuMask) {
    const int w = r.width, h = r.height;
    // The processor fills its kernel table when it is created, under the mask then set.
    const unsigned previousMask = vp::SetCpuFeatureMask(cpuMask);
    std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter> p(CreateVideoProcessor());
    // Restored at once, so the cap does not reach processors created later.
    vp::SetCpuFeatureMask(previousMask);
    p->SetFrameSize(w, h);
    p->SetProperty(DI_PROP_MODE, &mode);
    // The first frames after the reset allocate the mode's buffers and have no history.
    p->ProcessFrame(r.src.frame(r.src.count() - 2), r.dst.frame(0), 2 * w, 2 * w);
    // Ending on the ring's last frame makes the loop's frame 0 follow it, just as on each later
    // lap.
    p->ProcessFrame(r.src.frame(r.src.count() - 1), r.dst.frame(0), 2 * w, 2 * w);
    TimeFrames(state, r, [&](size_t i) {
        if (p->ProcessFrame(r.src.frame(i), r.dst.frame(i), 2 * w, 2 * w) != DI_S_OK) state.SkipWithError("refused");
    });
}

void VideoSizes(benchmark::internal::Benchmark* b) {
    b->Args({720, 576})->Args({1024, 576})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

int RegisterModeBenchmarks(const char* name, int32_t mode) {
    const std::string prefix = std::string("RunProcessorMode/") + name;
    benchmark::RegisterBenchmark("RunMemcpy", RunMemcpy)->Apply(VideoSizes);
#if defined(VP_HAVE_SIMD)
    // With every mask bit set, the kernels are not held to the level in the suffix.
    benchmark::RegisterBenchmark((prefix + "_Sse2").c_str(), RunProcessorMode, mode, ~0u)->Apply(VideoSizes);
#endif
    benchmark::RegisterBenchmark((prefix + "_Scalar").c_str(), RunProcessorMode, mode, 0u)->Apply(VideoSizes);
    return 0;
}

}  // namespace vpbench
