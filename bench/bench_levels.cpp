// SPDX-License-Identifier: MIT
// Every kernel of the kernel table and every mode through the host interface, at every
// kernel level this processor has (the CPU mask forcing each level), in one run, each
// beside memcpy of one packed frame of the same size: "<level>/<kernel>/<width>/<height>"
// with the ratio in the vs_memcpy counter. Frames and planes come from rings larger than
// the last-level cache, so every iteration works out of cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench_frames.h"
#include "bench_modes.h"
#include "common/cpu.h"
#include "interface/VideoProcessor.h"
#include "kernels/dsp.h"

namespace {

struct Level {
    const char* name;
    unsigned mask;  // the features the level needs; the CPU mask that forces it
};

const Level kLevels[] = {
    {"scalar", 0u},
    {"sse2", vp::kCpuSse2},
    {"sse3", vp::kCpuSse2 | vp::kCpuSse3},
    {"avx2", vp::kCpuSse2 | vp::kCpuSse3 | vp::kCpuAvx2},
    {"avx512", vp::kCpuSse2 | vp::kCpuSse3 | vp::kCpuAvx2 | vp::kCpuAvx512},
};

vp::KernelTable TableAt(unsigned mask) {
    const unsigned previous = vp::SetCpuFeatureMask(mask);
    vp::KernelTable table;
    vp::InitKernelTable(&table);
    vp::SetCpuFeatureMask(previous);
    return table;
}

using Frames = vpbench::FrameRings;

// The rings of one frame size, made once per run: filling them costs more than measuring
// a kernel, and the library calls each benchmark several times.
const Frames& FramesFor(const benchmark::State& state) {
    static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Frames>> cache;
    std::unique_ptr<Frames>& frames = cache[{state.range(0), state.range(1)}];
    if (!frames) frames = std::make_unique<Frames>(state, true);
    return *frames;
}

void RunFrameKernel(benchmark::State& state, vp::KernelFn kernel) {
    const Frames& r = FramesFor(state);
    const int w = r.width, h = r.height;
    vpbench::TimeFrames(state, r, [&](size_t i) { kernel(r.src.frame(i), r.dst.frame(i), w, h, 2 * w, 2 * w); });
}

// Against a history of its own, 16-byte aligned as the processor keeps it.
void RunBlockAdaptive(benchmark::State& state, vp::BlockAdaptiveFn kernel) {
    const Frames& r = FramesFor(state);
    const int w = r.width, h = r.height;
    std::vector<uint8_t> storage(r.bytes + 16);
    uint8_t* history = vpbench::Align16(storage);
    vpbench::TimeFrames(state, r, [&](size_t i) {
        kernel(r.dst.frame(i), history, r.src.frame(i), w, h, 2 * w, 2 * w, 2 * w);
    });
}

// From the source, its frame copy made on the way, against the frame before.
void RunPixelAdaptive(benchmark::State& state, vp::PixelAdaptiveFn kernel) {
    vpbench::RunPixelAdaptiveKernelOn(state, FramesFor(state), kernel);
}

// A plane set (Y, U, V and the V buffer's tail lines) in one ring frame; each plane
// starts 16-byte aligned for the sizes measured here.
struct PlaneSet {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};
size_t PlaneSetBytes(int w, int h) { return 2 * static_cast<size_t>(w) * h + 4 * static_cast<size_t>(w); }
PlaneSet PlanesIn(uint8_t* block, int w, int h) {
    const size_t luma = static_cast<size_t>(w) * h;
    return {block, block + luma, block + luma + luma / 2};
}

// Moving frames split into a ring of plane sets, as the planar mode keeps them.
struct PlaneRing {
    // The ring of `seed` for the frames of r, made once per run.
    static const PlaneRing& For(const Frames& r, uint32_t seed) {
        static std::map<std::tuple<int, int, uint32_t>, std::unique_ptr<PlaneRing>> cache;
        std::unique_ptr<PlaneRing>& ring = cache[{r.width, r.height, seed}];
        if (!ring) ring = std::make_unique<PlaneRing>(r, seed);
        return *ring;
    }

    PlaneRing(const Frames& r, uint32_t seed) : ring(PlaneSetBytes(r.width, r.height), seed) {
        for (size_t k = 0; k < ring.count(); ++k) {
            const PlaneSet p = PlanesIn(ring.frame(k), r.width, r.height);
            vp::SplitPackedFrame_Scalar(r.src.frame(k), p.y, p.u, p.v, r.width, r.height, 2 * r.width, vp::kWholeFrame);
        }
    }
    PlaneSet At(size_t i, const Frames& r) const { return PlanesIn(ring.frame(i), r.width, r.height); }
    vpbench::FrameRing ring;
};

void RunSplit(benchmark::State& state, vp::SplitPackedFrameFn split) {
    const Frames& r = FramesFor(state);
    const PlaneRing& planes = PlaneRing::For(r, 3);
    vpbench::TimeFrames(state, r, [&](size_t i) {
        const PlaneSet p = planes.At(i, r);
        split(r.src.frame(i), p.y, p.u, p.v, r.width, r.height, 2 * r.width, vp::kWholeFrame);
    });
}

// The luma (chroma false) or U plane interpolation of frame i + 1 between frames i and
// i + 2, into the result planes of ring frame i.
void RunPlane(benchmark::State& state, vp::PlaneInterpolateFn interpolate, bool chroma) {
    const Frames& r = FramesFor(state);
    const PlaneRing& planes = PlaneRing::For(r, 3);
    const PlaneRing& results = PlaneRing::For(r, 4);
    vpbench::TimeFrames(state, r, [&](size_t i) {
        const PlaneSet prev = planes.At(i, r), cur = planes.At(i + 1, r), next = planes.At(i + 2, r);
        const PlaneSet out = results.At(i, r);
        if (chroma) {
            interpolate(out.u, prev.u, cur.u, next.u, r.width / 2, r.height, vp::kWholeFrame);
        } else {
            interpolate(out.y, prev.y, cur.y, next.y, r.width, r.height, vp::kWholeFrame);
        }
    });
}

void RunPack(benchmark::State& state, vp::PackPlanarFrameFn pack) {
    const Frames& r = FramesFor(state);
    const PlaneRing& planes = PlaneRing::For(r, 3);
    const PlaneRing& results = PlaneRing::For(r, 4);
    vpbench::TimeFrames(state, r, [&](size_t i) {
        const PlaneSet prev = planes.At(i, r), cur = planes.At(i + 1, r), next = planes.At(i + 2, r);
        const PlaneSet res = results.At(i, r);
        pack(r.dst.frame(i), prev.v, cur.v, next.v, res.y, res.u, r.width / 2, r.height, 2 * r.width, vp::kWholeFrame);
    });
}

// Moving frames split into a ring of motion field planes, as the motion-compensated mode
// keeps them, with the block vectors of each ring frame's odd field searched between it
// and the next frame's.
struct MotionRing {
    static const MotionRing& For(const Frames& r) {
        static std::map<std::pair<int, int>, std::unique_ptr<MotionRing>> cache;
        std::unique_ptr<MotionRing>& ring = cache[{r.width, r.height}];
        if (!ring) ring = std::make_unique<MotionRing>(r);
        return *ring;
    }

    explicit MotionRing(const Frames& r)
        : g(vp::GetMotionGeometry(r.width, r.height)), ring(g.frameBytes, 5), vectors(ring.count()),
          trusted(ring.count()) {
        for (size_t k = 0; k < ring.count(); ++k) {
            vp::SplitMotionFrame_Scalar(r.src.frame(k), 2 * r.width, g, At(k), vp::kWholeFrame);
        }
        std::vector<vp::MotionVector> raw(static_cast<size_t>(g.blocksPerRow) * g.blockRows);
        for (size_t k = 0; k < ring.count(); ++k) {
            vectors[k].resize(raw.size());
            trusted[k].resize(raw.size());
            vp::SearchMotionField_Scalar(Field(k, vectors[k].data(), raw.data(), trusted[k].data()));
        }
    }
    vp::MotionFrame At(size_t i) const { return vp::MotionFrameAt(ring.frame(i), g); }
    // The search of frame i's odd field: between it and frame i + 1's, around frame i's
    // even field, with the even fields of the frames either side.
    vp::MotionSearchField Field(size_t i, vp::MotionVector* out, vp::MotionVector* raw, uint8_t* trust) const {
        return {At(i).y[1],     At(i + 1).y[1], At(i).y[0], At(i + ring.count() - 1).y[0],
                At(i + 1).y[0], g.lumaPitch,    g.width,    g.madeUpLines,
                g.blocksPerRow, g.blockRows,    out,        raw,
                trust};
    }

    vp::MotionGeometry g;
    vpbench::FrameRing ring;
    std::vector<std::vector<vp::MotionVector>> vectors;
    std::vector<std::vector<uint8_t>> trusted;
};

void RunMotionSplit(benchmark::State& state, vp::SplitMotionFrameFn split) {
    const Frames& r = FramesFor(state);
    const MotionRing& planes = MotionRing::For(r);
    vpbench::TimeFrames(state, r,
                        [&](size_t i) { split(r.src.frame(i), 2 * r.width, planes.g, planes.At(i), vp::kWholeFrame); });
}

void RunMotionSearch(benchmark::State& state, vp::SearchMotionFieldFn search) {
    const Frames& r = FramesFor(state);
    const MotionRing& planes = MotionRing::For(r);
    std::vector<vp::MotionVector> vectors(planes.vectors[0].size()), raw(vectors.size());
    std::vector<uint8_t> trusted(vectors.size());
    vpbench::TimeFrames(state, r, [&](size_t i) {
        search(planes.Field(i, vectors.data(), raw.data(), trusted.data()));
    });
}

// Every made-up line of a frame's three planes, field k the even lines of ring frame
// i + 1 between the odd ones of frames i + 1 and i + 2.
void RunMotionLines(benchmark::State& state, vp::InterpolateMotionLineFn line) {
    const Frames& r = FramesFor(state);
    const MotionRing& planes = MotionRing::For(r);
    const vp::MotionGeometry& g = planes.g;
    std::vector<uint8_t> out(g.width + vp::kMotionLineSlack);
    std::vector<int8_t> directions(g.width + 2 * vp::kMotionLineSlack);
    vpbench::TimeFrames(state, r, [&](size_t i) {
        const vp::MotionFrame prev = planes.At(i), cur = planes.At(i + 1), next = planes.At(i + 2);
        const vp::MotionVector* vectors = planes.vectors[(i + 1) % planes.vectors.size()].data();
        const uint8_t* trusted = planes.trusted[(i + 1) % planes.trusted.size()].data();
        for (int plane = 0; plane < 3; ++plane) {
            const auto of = [&](const vp::MotionFrame& f, int parity) {
                return plane == 0 ? f.y[parity] : plane == 1 ? f.u[parity] : f.v[parity];
            };
            const int64_t pitch = plane == 0 ? g.lumaPitch : g.chromaPitch;
            for (int j = 0; j < g.madeUpLines; ++j) {
                vp::MotionLine l{};
                l.out = out.data();
                l.own = of(cur, 0) + j * pitch;
                l.before = of(cur, 1) + j * pitch;
                l.after = of(next, 1) + j * pitch;
                l.before2 = of(prev, 0) + j * pitch;
                l.after2 = of(next, 0) + j * pitch;
                l.pitch = pitch;
                l.width = plane == 0 ? g.width : g.chromaWidth;
                const int64_t blocks = static_cast<int64_t>(j / vp::kMotionBlockLines) * g.blocksPerRow;
                l.vectors = plane == 0 ? vectors + blocks : nullptr;
                l.trusted = plane == 0 ? trusted + blocks : nullptr;
                l.directions = directions.data() + vp::kMotionLineSlack;
                line(l);
            }
        }
    });
}

// A mode through ProcessFrame, with the processor's kernel table filled under `mask`.
void RunMode(benchmark::State& state, int32_t mode, unsigned mask) {
    vpbench::RunProcessorModeOn(state, FramesFor(state), mode, mask);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

int RegisterAll() {
    benchmark::RegisterBenchmark("memcpy", [](benchmark::State& state) {
        const Frames& r = FramesFor(state);
        vpbench::TimeFrames(state, r, [&](size_t i) { std::memcpy(r.dst.frame(i), r.src.frame(i), r.bytes); });
    })->Apply(Sizes);
    const unsigned features = vp::CpuFeatures();
    for (const Level& level : kLevels) {
        if ((features & level.mask) != level.mask) continue;
        const vp::KernelTable t = TableAt(level.mask);
        const std::string at = std::string(level.name) + "/";
        const auto add = [&](const char* name, auto run, auto kernel, auto... more) {
            benchmark::RegisterBenchmark((at + name).c_str(), run, kernel, more...)->Apply(Sizes);
        };
        add("FrameCopy", RunFrameKernel, t.frameCopy);
        add("LineInterpolate", RunFrameKernel, t.lineInterpolate);
        add("Blend", RunFrameKernel, t.blend);
        add("BlockAdaptiveKernel", RunBlockAdaptive, t.blockAdaptive);
        add("PixelAdaptiveKernel", RunPixelAdaptive, t.pixelAdaptive);
        add("PlanarSplit", RunSplit, t.split);
        add("PlanarLuma", RunPlane, t.luma, false);
        add("PlanarChroma", RunPlane, t.chroma, true);
        add("PlanarPack", RunPack, t.pack);
        add("MotionSplit", RunMotionSplit, t.motionSplit);
        add("MotionSearch", RunMotionSearch, t.motionSearch);
        add("MotionLines", RunMotionLines, t.motionLine);
        // The modes as a host drives them: kernels, frame copies and buffers together.
        add("BlockAdaptiveMode", RunMode, DI_MODE_BLOCK_ADAPTIVE, level.mask);
        add("PixelAdaptiveMode", RunMode, DI_MODE_PIXEL_ADAPTIVE, level.mask);
        add("PlanarMode", RunMode, DI_MODE_PLANAR_ADAPTIVE, level.mask);
        add("MotionCompensatedMode", RunMode, DI_MODE_MOTION_COMPENSATED, level.mask);
    }
    return 0;
}

[[maybe_unused]] const int kRegistered = RegisterAll();

}  // namespace
