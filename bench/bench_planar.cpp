// SPDX-License-Identifier: MIT
// The planar mode: its split and packing stages (SIMD and scalar twin) and the whole
// mode through the host interface, on moving content out of cache, against memcpy of
// one packed frame; the whole mode at field rate against frame rate per input frame, and a
// call keeping the top field against one keeping the bottom. `bench_planar --write-frames <file> <width> <height> <count>` writes
// the same moving frames, packed, for other programs to measure on.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_frames.h"
#include "bench_modes.h"
#include "interface/VideoProcessor.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/split_packed_frame.h"
#include "kernels/x86/levels.h"

namespace {

struct Size {
    int width;
    int height;
    size_t packedBytes() const { return static_cast<size_t>(width) * height * 2; }
    size_t lumaBytes() const { return static_cast<size_t>(width) * height; }
    // One plane set (Y, U, V with its tail lines) in one block.
    size_t planeSetBytes() const { return 2 * lumaBytes() + 4 * static_cast<size_t>(width); }
};

Size SizeOf(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

// Y, U and V of a plane set carved out of one ring frame; each starts 16-byte aligned
// for the sizes measured here.
struct PlaneSetView {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};
PlaneSetView PlanesIn(uint8_t* block, const Size& s) {
    return {block, block + s.lumaBytes(), block + s.lumaBytes() + s.lumaBytes() / 2};
}

// With `upsideDown` the source is read from its last line up (a negative pitch), as a call
// keeping the other field sees it.
void RunSplit(benchmark::State& state, vp::SplitPackedFrameFn split, bool upsideDown = false) {
    const Size s = SizeOf(state);
    vpbench::FrameRing src(s.packedBytes(), 1), planes(s.planeSetBytes(), 2);
    vpbench::FillMovingRing(src, s.width, s.height);
    size_t i = 0;
    vpbench::Stopwatch loop;
    for (auto _ : state) {
        const PlaneSetView p = PlanesIn(planes.frame(i), s);
        const int pitch = upsideDown ? -2 * s.width : 2 * s.width;
        split(src.frame(i) + (upsideDown ? s.packedBytes() - 2 * s.width : 0), p.y, p.u, p.v, s.width, s.height,
              pitch, vp::kWholeFrame);
        benchmark::ClobberMemory();
        ++i;
    }
    vpbench::ReportAgainstMemcpy(state, s.packedBytes(), src, planes, loop.Seconds());
}

// With `upsideDown` the destination is written from its last line up (a negative pitch).
void RunPack(benchmark::State& state, vp::PackPlanarFrameFn pack, bool upsideDown = false) {
    const Size s = SizeOf(state);
    // Plane sets as the split leaves them: V planes of three successive frames and the
    // result planes taken from the middle one, all out of cache.
    vpbench::FrameRing src(s.packedBytes(), 1), planes(s.planeSetBytes(), 2), results(s.planeSetBytes(), 3);
    vpbench::FrameRing dst(s.packedBytes(), 4);
    vpbench::FillMovingRing(src, s.width, s.height);
    for (size_t k = 0; k < planes.count(); ++k) {
        const PlaneSetView p = PlanesIn(planes.frame(k), s);
        vp::SplitPackedFrame_Scalar(src.frame(k), p.y, p.u, p.v, s.width, s.height, 2 * s.width, vp::kWholeFrame);
        const PlaneSetView r = PlanesIn(results.frame(k), s);
        vp::SplitPackedFrame_Scalar(src.frame(k + 1), r.y, r.u, r.v, s.width, s.height, 2 * s.width, vp::kWholeFrame);
    }
    size_t i = 0;
    vpbench::Stopwatch loop;
    for (auto _ : state) {
        const PlaneSetView prev = PlanesIn(planes.frame(i), s), cur = PlanesIn(planes.frame(i + 1), s),
                           next = PlanesIn(planes.frame(i + 2), s), res = PlanesIn(results.frame(i), s);
        const int pitch = upsideDown ? -2 * s.width : 2 * s.width;
        pack(dst.frame(i) + (upsideDown ? s.packedBytes() - 2 * s.width : 0), prev.v, cur.v, next.v, res.y, res.u,
             s.width / 2, s.height, pitch, vp::kWholeFrame);
        benchmark::ClobberMemory();
        ++i;
    }
    vpbench::ReportAgainstMemcpy(state, s.packedBytes(), src, dst, loop.Seconds());
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};

// `mode` through the processor with the field order `order` and output rate `rate`: one
// iteration is one input frame, so at field rate it is both calls of the frame's pair.
// With the SIMD kernels where built, else the scalar ones.
void RunFieldRate(benchmark::State& state, int32_t mode, int32_t order, int32_t rate) {
    const vpbench::FrameRings r(state, true);
    const int w = r.width, h = r.height;
    std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter> p(CreateVideoProcessor());
    p->SetFrameSize(w, h);
    p->SetProperty(DI_PROP_MODE, &mode);
    p->SetProperty(DI_PROP_FIELD_ORDER, &order);
    p->SetProperty(DI_PROP_OUTPUT_RATE, &rate);
    const int calls = rate == DI_OUTPUT_RATE_FIELD ? 2 : 1;
    const auto frame = [&](size_t i) {
        for (int c = 0; c < calls; ++c) {
            if (p->ProcessFrame(r.src.frame(i), r.dst.frame(2 * i + c), 2 * w, 2 * w) != DI_S_OK) {
                state.SkipWithError("refused");
            }
        }
    };
    // The first frames after the reset allocate the mode's buffers and have no history.
    for (size_t k = 1; k <= 3; ++k) frame(r.src.count() - k);
    vpbench::TimeFrames(state, r, frame);
}

void FieldRateSizes(benchmark::internal::Benchmark* b) {
    b->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

// Writes `count` moving frames of width x height, packed, one after the other.
int WriteFrames(const char* path, int width, int height, int count) {
    if (width < 1 || height < 1 || count < 1) return 2;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return 1;
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 2);
    for (int i = 0; i < count; ++i) {
        vpbench::FillMovingFrame(frame.data(), width, height, i);
        if (std::fwrite(frame.data(), 1, frame.size(), f) != frame.size()) {
            std::fclose(f);
            return 1;
        }
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

// Per input frame, for the planar and motion-compensated modes: frame rate keeping the top
// field, keeping the bottom field (the frame upside down), and field rate (both fields).
void RegisterFieldRate() {
    const struct {
        const char* name;
        int32_t mode;
    } modes[] = {{"Planar", DI_MODE_PLANAR_ADAPTIVE}, {"Mc", DI_MODE_MOTION_COMPENSATED}};
    const struct {
        const char* name;
        int32_t order, rate;
    } runs[] = {{"Top", DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FRAME},
                {"Bottom", DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FRAME},
                {"FieldRate", DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FIELD}};
    for (const auto& m : modes) {
        for (const auto& r : runs) {
            const std::string name = std::string("RunFieldRate/") + m.name + r.name;
            benchmark::RegisterBenchmark(name.c_str(), RunFieldRate, m.mode, r.order, r.rate)->Apply(FieldRateSizes);
        }
    }
}

}  // namespace

using vpbench::RunProcessorMode;

#if defined(VP_HAVE_SIMD)
BENCHMARK_CAPTURE(RunSplit, Split_Avx2, vp::SplitPackedFrame_Avx2)->Apply(Sizes);
BENCHMARK_CAPTURE(RunSplit, SplitUyvy_Avx2, vp::SplitPackedFrameUyvy_Avx2)->Apply(Sizes);
BENCHMARK_CAPTURE(RunSplit, SplitUpsideDown_Avx2, vp::SplitPackedFrame_Avx2, true)->Apply(Sizes);
BENCHMARK_CAPTURE(RunPack, Pack_Avx512, vp::PackPlanarFrame_Avx512)->Apply(Sizes);
BENCHMARK_CAPTURE(RunPack, PackUpsideDown_Avx512, vp::PackPlanarFrame_Avx512, true)->Apply(Sizes);
BENCHMARK_CAPTURE(RunPack, PackUyvy_Avx512, vp::PackPlanarFrameUyvy_Avx512)->Apply(Sizes);
BENCHMARK_CAPTURE(RunPack, Pack_Avx2, vp::PackPlanarFrame_Avx2)->Apply(Sizes);
BENCHMARK_CAPTURE(RunPack, PackUyvy_Avx2, vp::PackPlanarFrameUyvy_Avx2)->Apply(Sizes);
BENCHMARK_CAPTURE(RunSplit, Split_Sse3, vp::SplitPackedFrame_Sse3)->Apply(Sizes);
BENCHMARK_CAPTURE(RunPack, Pack_Sse3, vp::PackPlanarFrame_Sse3)->Apply(Sizes);
BENCHMARK_CAPTURE(RunProcessorMode, PlanarMode, DI_MODE_PLANAR_ADAPTIVE, ~0u)->Apply(Sizes);
#endif
BENCHMARK_CAPTURE(RunSplit, Split_Scalar, vp::SplitPackedFrame_Scalar)->Apply(Sizes);
BENCHMARK_CAPTURE(RunPack, Pack_Scalar, vp::PackPlanarFrame_Scalar)->Apply(Sizes);
BENCHMARK_CAPTURE(RunProcessorMode, PlanarMode_Scalar, DI_MODE_PLANAR_ADAPTIVE, 0u)->Apply(Sizes);

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--write-frames") == 0) {
        if (argc != 6) {
            std::fprintf(stderr, "usage: %s --write-frames <file> <width> <height> <count>\n", argv[0]);
            return 2;
        }
        return WriteFrames(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    RegisterFieldRate();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
