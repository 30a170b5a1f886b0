// The motion-compensated entries against their scalar twins. Field planes come from
// packed frames of several contents (noise, a still picture, a textured pan, stripes,
// 0/255 noise, faint noise on grey), split by the scalar split, so that the rule's
// branches are all reached: directions and their checks, the zero-vector and the
// block-vector predictions, the gate, the clamps. The split at every pitch kind; the
// search over two fields in a row from random earlier results; the made-up line on every
// row of luma with random and run-wise vectors and of chroma with none. Buffers lie
// against guard pages and outside writes are checked.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "guarded_frame.h"
#include "kernel_check.h"
#include "kernels/motion/motion_fields.h"
#include "twins.h"

namespace {

using namespace vptest;

enum class Scene { kNoise, kStill, kPan, kStripes, kBinary, kFaint };
const Scene kScenes[] = {Scene::kNoise, Scene::kStill, Scene::kPan, Scene::kStripes, Scene::kBinary, Scene::kFaint};
const char* SceneName(Scene s) {
    switch (s) {
        case Scene::kNoise: return "noise";
        case Scene::kStill: return "still";
        case Scene::kPan: return "pan";
        case Scene::kStripes: return "stripes";
        case Scene::kBinary: return "binary";
        case Scene::kFaint: return "faint";
    }
    return "?";
}

// A smooth random texture with sharp steps, sampled at any integer position.
class Texture {
public:
    explicit Texture(std::mt19937& rng) : grid_(kCells * kCells) {
        for (auto& v : grid_) v = static_cast<int>(rng() % 256);
    }
    int At(int x, int y) const {
        const int gx = ((x % (kCells * kStep)) + kCells * kStep) % (kCells * kStep);
        const int gy = ((y % (kCells * kStep)) + kCells * kStep) % (kCells * kStep);
        const int cx = gx / kStep, cy = gy / kStep, fx = gx % kStep, fy = gy % kStep;
        const auto g = [&](int i, int j) { return grid_[((j % kCells) * kCells) + (i % kCells)]; };
        const int top = g(cx, cy) * (kStep - fx) + g(cx + 1, cy) * fx;
        const int bottom = g(cx, cy + 1) * (kStep - fx) + g(cx + 1, cy + 1) * fx;
        const int v = (top * (kStep - fy) + bottom * fy) / (kStep * kStep);
        return ((x / 23 + y / 17) & 3) == 0 ? 255 - v : v;
    }

private:
    static constexpr int kCells = 16, kStep = 6;
    std::vector<int> grid_;
};

// Frame t of a scene, packed.
void PaintFrame(GuardedFrame& f, Scene scene, int t, const Texture& texture, std::mt19937& rng) {
    for (int y = 0; y < f.height(); ++y) {
        uint8_t* line = f.line(y);
        for (int b = 0; b < 2 * f.width(); ++b) {
            const int x = b / 2, plane = b & 1 ? 1 + ((b >> 1) & 1) : 0;
            int v = 0;
            switch (scene) {
                case Scene::kNoise: v = static_cast<int>(rng() % 256); break;
                case Scene::kStill: v = texture.At(3 * x + 101 * plane, y); break;
                case Scene::kPan: v = texture.At(x - 3 * t + 37 * plane, y - 2 * t); break;
                case Scene::kStripes: v = ((x + (y + t) / 3 + 5 * plane) / 2) & 1 ? 235 : 16; break;
                case Scene::kBinary: v = rng() & 1 ? 255 : 0; break;
                case Scene::kFaint: v = 128 + static_cast<int>(rng() % 5) - 2; break;
            }
            line[b] = static_cast<uint8_t>(v);
        }
    }
}

// The planes of three frames of a scene, split by the scalar twin, in one guarded buffer.
struct History {
    vp::MotionGeometry g;
    GuardedBuffer buffer;
    vp::MotionFrame frames[3];

    History(int width, int height, Scene scene, Placement placement, std::mt19937& rng)
        : g(vp::GetMotionGeometry(width, height)), buffer(3 * g.frameBytes, placement) {
        const Texture texture(rng);
        const vp::KernelTable scalar = KernelTableAt(0);
        for (int t = 0; t < 3; ++t) {
            GuardedFrame packed(width, height, 2 * width);
            PaintFrame(packed, scene, t, texture, rng);
            frames[t] = vp::MotionFrameAt(buffer.data() + t * g.frameBytes, g);
            scalar.motionSplit(packed.base(), packed.pitch(), g, frames[t]);
        }
    }
};

std::string Where(int width, int height, Scene scene) {
    return std::to_string(width) + "x" + std::to_string(height) + " " + SceneName(scene);
}

const int kSizes[][2] = {{16, 6}, {18, 7}, {24, 8}, {30, 9}, {34, 10}, {40, 12}, {46, 13}, {64, 14},
                         {66, 11}, {100, 16}, {130, 18}, {720, 576}, {1920, 64}};

void CheckSplit(vp::SplitMotionFrameFn scalar, vp::SplitMotionFrameFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    const PitchKind pitches[] = {PitchKind::kExact, PitchKind::kPadded, PitchKind::kOddPadded, PitchKind::kNegative,
                                 PitchKind::kNegativePadded};
    int run = 0;
    for (const auto& size : kSizes) {
        for (PitchKind pk : pitches) {
            const int w = size[0], h = size[1];
            const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
            GuardedFrame src(w, h, MakePitch(w, pk), placement);
            FillContent(src, static_cast<Content>(run % 6), rng);
            const std::vector<uint8_t> before = src.Snapshot();
            const vp::MotionGeometry g = vp::GetMotionGeometry(w, h);
            GuardedBuffer expected(g.frameBytes, placement), actual(g.frameBytes, placement);
            std::memset(expected.data(), kSentinel, g.frameBytes);
            std::memset(actual.data(), kSentinel, g.frameBytes);
            scalar(src.base(), src.pitch(), g, vp::MotionFrameAt(expected.data(), g));
            candidate(src.base(), src.pitch(), g, vp::MotionFrameAt(actual.data(), g));
            std::string diff;
            const auto mismatch = std::mismatch(expected.data(), expected.data() + g.frameBytes, actual.data());
            if (mismatch.first != expected.data() + g.frameBytes) {
                diff = "planes differ at byte " + std::to_string(mismatch.first - expected.data());
            } else if (!DescribeChange(before, src).empty()) {
                diff = "the source was written";
            }
            count.Add(diff.empty() ? diff : std::to_string(w) + "x" + std::to_string(h) + " pitch " + PitchKindName(pk) +
                                                ": " + diff);
        }
    }
}

vp::MotionVector RandomVector(std::mt19937& rng) {
    return {static_cast<int8_t>(static_cast<int>(rng() % 33) - 16), static_cast<int8_t>(2 * (static_cast<int>(rng() % 5) - 2))};
}

void CheckSearch(vp::SearchMotionFieldFn scalar, vp::SearchMotionFieldFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    int run = 0;
    for (const auto& size : kSizes) {
        for (Scene scene : kScenes) {
            if (count.Enough()) return;
            const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
            History h(size[0], size[1], scene, placement, rng);
            const size_t blocks = static_cast<size_t>(h.g.blocksPerRow) * h.g.blockRows;
            std::vector<vp::MotionVector> raw(blocks);
            for (auto& v : raw) v = (rng() & 1) ? RandomVector(rng) : vp::MotionVector{0, 0};
            std::vector<vp::MotionVector> rawA = raw, rawB = raw, vecA(blocks), vecB(blocks);
            std::string diff;
            // Two fields in a row: the second starts from the first one's raw results.
            for (int field = 0; field < 2 && diff.empty(); ++field) {
                vp::MotionSearchField f{};
                f.before = h.frames[field].y[1];
                f.after = h.frames[field + 1].y[1];
                f.pitch = h.g.lumaPitch;
                f.width = h.g.width;
                f.lines = h.g.madeUpLines;
                f.blocksPerRow = h.g.blocksPerRow;
                f.blockRows = h.g.blockRows;
                f.vectors = vecA.data();
                f.raw = rawA.data();
                scalar(f);
                f.vectors = vecB.data();
                f.raw = rawB.data();
                candidate(f);
                for (size_t b = 0; b < blocks && diff.empty(); ++b) {
                    if (vecA[b] != vecB[b] || rawA[b] != rawB[b]) {
                        diff = "field " + std::to_string(field) + " block " + std::to_string(b) + ": (" +
                               std::to_string(rawA[b].vx2) + "," + std::to_string(rawA[b].vy) + ") expected, (" +
                               std::to_string(rawB[b].vx2) + "," + std::to_string(rawB[b].vy) + ") found";
                    }
                }
            }
            count.Add(diff.empty() ? diff : Where(size[0], size[1], scene) + ": " + diff);
        }
    }
}

// The block vectors of a luma line: all zero, all random, or runs of random lengths.
void DrawVectors(std::vector<vp::MotionVector>& vectors, int pattern, std::mt19937& rng) {
    vp::MotionVector current = RandomVector(rng);
    for (auto& v : vectors) {
        switch (pattern % 3) {
            case 0: v = {0, 0}; break;
            case 1: v = RandomVector(rng); break;
            default:
                if (rng() % 4 == 0) current = (rng() & 1) ? RandomVector(rng) : vp::MotionVector{0, 0};
                v = current;
        }
    }
}

// Both line kernels on every made-up row of one plane (luma with vectors, chroma without):
// the same line and the same directions, nothing written outside either.
std::string CompareLines(vp::InterpolateMotionLineFn scalar, vp::InterpolateMotionLineFn candidate, const History& h,
                         int plane, int pattern, std::mt19937& rng) {
    const vp::MotionGeometry& g = h.g;
    const int w = plane == 0 ? g.width : g.chromaWidth;
    const int64_t pitch = plane == 0 ? g.lumaPitch : g.chromaPitch;
    const auto planeOf = [&](const vp::MotionFrame& f, int parity) {
        return plane == 0 ? f.y[parity] : plane == 1 ? f.u[parity] : f.v[parity];
    };
    const int slack = vp::kMotionLineSlack;
    GuardedBuffer outA(w + slack, Placement::kAgainstEnd), outB(w + slack, Placement::kAgainstEnd);
    GuardedBuffer dirA(w + 2 * slack, Placement::kAgainstStart), dirB(w + 2 * slack, Placement::kAgainstEnd);
    std::vector<vp::MotionVector> vectors(g.blocksPerRow);
    for (int j = 0; j < g.madeUpLines; ++j) {
        DrawVectors(vectors, pattern + j, rng);
        std::memset(outA.data(), kSentinel, outA.size());
        std::memset(outB.data(), kSentinel, outB.size());
        std::memset(dirA.data(), kSentinel, dirA.size());
        std::memset(dirB.data(), kSentinel, dirB.size());
        vp::MotionLine l{};
        l.own = planeOf(h.frames[1], 0) + j * pitch;
        l.before = planeOf(h.frames[1], 1) + j * pitch;
        l.after = planeOf(h.frames[2], 1) + j * pitch;
        l.before2 = planeOf(h.frames[0], 0) + j * pitch;
        l.after2 = planeOf(h.frames[2], 0) + j * pitch;
        l.pitch = pitch;
        l.width = w;
        l.vectors = plane == 0 ? vectors.data() : nullptr;
        l.out = outA.data();
        l.directions = reinterpret_cast<int8_t*>(dirA.data()) + slack;
        scalar(l);
        l.out = outB.data();
        l.directions = reinterpret_cast<int8_t*>(dirB.data()) + slack;
        candidate(l);
        for (int x = 0; x < w; ++x) {
            if (outA.data()[x] != outB.data()[x]) {
                return "plane " + std::to_string(plane) + " line " + std::to_string(j) + " pixel " + std::to_string(x) +
                       ": " + std::to_string(outA.data()[x]) + " expected, " + std::to_string(outB.data()[x]) +
                       " found (vector " + std::to_string(vectors[x / 8].vx2) + "," + std::to_string(vectors[x / 8].vy) +
                       ")";
            }
        }
        for (int x = -1; x <= w; ++x) {
            if (dirA.data()[slack + x] != dirB.data()[slack + x]) {
                return "plane " + std::to_string(plane) + " line " + std::to_string(j) + " direction " +
                       std::to_string(x) + ": " + std::to_string(static_cast<int8_t>(dirA.data()[slack + x])) +
                       " expected, " + std::to_string(static_cast<int8_t>(dirB.data()[slack + x])) + " found";
            }
        }
    }
    return std::string();
}

void CheckLine(vp::InterpolateMotionLineFn scalar, vp::InterpolateMotionLineFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    int run = 0;
    for (const auto& size : kSizes) {
        for (Scene scene : kScenes) {
            if (count.Enough()) return;
            const Placement placement = (run & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
            History h(size[0], size[1], scene, placement, rng);
            for (int plane = 0; plane < 3; ++plane) {
                const std::string diff = CompareLines(scalar, candidate, h, plane, run++, rng);
                count.Add(diff.empty() ? diff : Where(size[0], size[1], scene) + ": " + diff);
            }
        }
    }
}

TEST(KernelTwins, MotionSplit) { CheckEveryLevel("motionSplit", &vp::KernelTable::motionSplit, CheckSplit); }
TEST(KernelTwins, MotionSearch) { CheckEveryLevel("motionSearch", &vp::KernelTable::motionSearch, CheckSearch); }
TEST(KernelTwins, MotionLine) { CheckEveryLevel("motionLine", &vp::KernelTable::motionLine, CheckLine); }

}  // namespace
