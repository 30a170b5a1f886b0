// SPDX-License-Identifier: MIT
// The motion-compensated mode: its rules on small fixtures (the kept field exact, still
// stripes woven exactly, a cut inside a frame, a known pan's vector, noise held at the
// zero vector by the guard, a pan rebuilt along its vector), its frame history and delay,
// the sizes it leaves to the line interpolation and refused frames (resets are in the
// field order suite). Frames lie against guard pages; the runs cover padded, negative
// and in-place pitches at every kernel level and at scalar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/aligned_alloc.h"
#include "cpu_mask.h"
#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/motion/motion_fields.h"
#include "kernels/motion/motion_search.h"
#include "kernels/motion/split_motion_frame.h"
#include "mode_harness.h"
#include "processor_access.h"
#include "test_seed.h"

namespace {

using namespace vptest;

constexpr int32_t kMode = DI_MODE_MOTION_COMPENSATED;

// Sample of packed byte b of line r of a frame, from a function of (byte, line).
using Picture = std::function<uint8_t(int64_t byte, int line)>;

GuardedFrame MakeFrame(int w, int h, const Picture& picture) {
    GuardedFrame f(w, h, 2 * w);
    for (int r = 0; r < h; ++r) {
        for (int64_t b = 0; b < f.lineBytes(); ++b) f.line(r)[b] = picture(b, r);
    }
    return f;
}

// The runs every stream test goes through: exact pitches, changing padded and negative
// pitches, in place, and each of those with the kernels capped at scalar.
std::vector<StreamRun> EveryRun() {
    std::vector<StreamRun> runs;
    for (bool scalar : {false, true}) {
        runs.push_back({0, false, scalar});
        runs.push_back({3, false, scalar});
        runs.push_back({1, true, scalar});
    }
    return runs;
}

const std::vector<std::pair<int, int>> kSizes = {{16, 6}, {18, 7}, {34, 9}, {64, 16}, {72, 13}, {130, 24}};

// A frame of still one-line stripes (black and white lines in turn) beside random detail:
// whatever the content, a still picture comes out as it went in, every line its own.
TEST(MotionCompensatedRules, StillContentIsWovenExactly) {
    std::mt19937 rng(TestSeed());
    for (const auto& s : kSizes) {
        const int w = s.first, h = s.second;
        GuardedFrame detail(w, h, 2 * w);
        detail.FillRandom(rng);
        const GuardedFrame still = MakeFrame(w, h, [&](int64_t b, int r) {
            return b < w ? static_cast<uint8_t>((r & 1) ? 235 : 16) : detail.line(r)[b];
        });
        std::vector<GuardedFrame> clip;
        for (int i = 0; i < 5; ++i) {
            clip.emplace_back(w, h, 2 * w);
            clip.back().CopyFrom(still);
        }
        for (const StreamRun& run : EveryRun()) {
            const Stream out = RunModeStream(kMode, clip, run);
            for (size_t i = 2; i < out.size(); ++i) {
                EXPECT_EQ(Lines(still), out[i]) << w << "x" << h << " frame " << i << " " << DescribeRun(run);
            }
        }
    }
}

// At field rate both outputs of every still frame are the frame: the stripes do not
// flicker between the two fields' pictures.
TEST(MotionCompensatedRules, StillStripesDoNotFlickerAtFieldRate) {
    const int w = 48, h = 12;
    const GuardedFrame still = MakeFrame(w, h, [](int64_t b, int r) {
        return static_cast<uint8_t>((r & 1) ? 235 : (b & 1) ? 128 : 16);
    });
    for (const int32_t order : {DI_FIELD_ORDER_AS_MODE, DI_FIELD_ORDER_TOP_FIRST, DI_FIELD_ORDER_BOTTOM_FIRST}) {
        Processor p = NewModeProcessor(kMode, w, h);
        const int32_t rate = DI_OUTPUT_RATE_FIELD;
        ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_FIELD_ORDER, &order));
        ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &rate));
        GuardedFrame out(w, h, 2 * w);
        for (int call = 0; call < 10; ++call) {
            ASSERT_EQ(DI_S_OK, p->ProcessFrame(still.base(), out.base(), 2 * w, 2 * w));
            if (call >= 4) {
                EXPECT_EQ("", DescribeDifference(still, out)) << "order " << order << " call " << call;
            }
        }
    }
}

// Moving random content: the first two frames are their own line interpolation; from the
// third on the output is the frame before, its even lines byte for byte, and the same
// at every level, pitch and placement as the scalar run at exact pitches.
TEST(MotionCompensatedRules, KeptFieldIsExactOneFrameLate) {
    std::mt19937 rng(TestSeed());
    for (const auto& s : kSizes) {
        const int w = s.first, h = s.second;
        const std::vector<GuardedFrame> clip = MakeClip(w, h, 6, rng, [&](const GuardedFrame& before,
                                                                          GuardedFrame& next, int) {
            // Half the picture pans by one byte a frame, the rest changes at random.
            next.FillRandom(rng);
            for (int r = 0; r < h; ++r) memcpy(next.line(r) + 2, before.line(r), static_cast<size_t>(w) - 2);
        });
        const Stream reference = RunModeStream(kMode, clip, StreamRun{0, false, true});
        for (size_t i = 0; i < clip.size(); ++i) {
            if (i < 2) {
                GuardedFrame expected(w, h, 2 * w);
                vp::LineInterpolateKernel_Scalar(clip[i].base(), expected.base(), w, h, 2 * w, 2 * w);
                EXPECT_EQ(Lines(expected), reference[i]) << w << "x" << h << " frame " << i;
                continue;
            }
            for (int r = 0; r < h; r += 2) {
                EXPECT_EQ(0, memcmp(clip[i - 1].line(r), reference[i].data() + r * 2 * w, 2 * static_cast<size_t>(w)))
                    << w << "x" << h << " frame " << i << " line " << r;
            }
        }
        ExpectRunsGive(reference, kMode, clip, EveryRun());
    }
}

// A scene cut between the two fields of a frame: the kept field and everything after it
// show a smooth picture, the other field and everything before it noise. The made-up
// lines take the spatial value, the smooth picture itself, instead of any mix of times.
TEST(MotionCompensatedRules, CutInsideAFrameTakesTheSpatialValue) {
    std::mt19937 rng(TestSeed());
    const int w = 64, h = 16;
    // Constant down each column, so that the vertical interpolation is exact.
    const auto smooth = [](int64_t b) { return static_cast<uint8_t>(40 + (b & 63)); };
    // Noise well away from the smooth picture everywhere.
    const auto noise = [&](int64_t b) { return static_cast<uint8_t>(smooth(b) + 64 + (rng() & 63)); };
    const GuardedFrame before = MakeFrame(w, h, [&](int64_t b, int) { return noise(b); });
    const GuardedFrame cut = MakeFrame(w, h, [&](int64_t b, int r) { return (r & 1) ? noise(b) : smooth(b); });
    const GuardedFrame after = MakeFrame(w, h, [&](int64_t b, int) { return smooth(b); });
    // In its own order the mode keeps the even field as the later one of its frame.
    const GuardedFrame* clip[] = {&before, &cut, &after};
    Processor p = NewModeProcessor(kMode, w, h);
    GuardedFrame out(w, h, 2 * w);
    for (const GuardedFrame* f : clip) ASSERT_EQ(DI_S_OK, p->ProcessFrame(f->base(), out.base(), 2 * w, 2 * w));
    EXPECT_EQ("", DescribeDifference(after, out));
}

// Smooth texture at frame coordinates (x pixels, y lines), moved by (dx, dy).
uint8_t Texture(double x, double y) {
    return static_cast<uint8_t>(std::lround(128 + 45 * std::sin(x / 6.1) + 45 * std::sin(y / 5.3 + x / 17.0)));
}

// Progressive pictures panning by 2 pixels and 2 lines per field, interlaced with each
// field taken at its own time: once the search has found the vector, every made-up luma
// sample away from the edges is the picture at the kept field's time, exactly. In every
// field order and at both rates, so that each pairing of frames into fields is checked.
TEST(MotionCompensatedRules, KnownPanIsRebuiltAlongItsVector) {
    const int w = 96, h = 48, vx2 = 4, vy = 2, frames = 10;
    const auto picture = [&](int t) {
        return [=](int64_t b, int r) -> uint8_t {
            return (b & 1) ? 128 : Texture(static_cast<double>(b / 2) - t * vx2 / 2.0, static_cast<double>(r) - t * vy);
        };
    };
    struct Setting {
        int32_t order, rate;
        int first;  // the parity of the clip's first field in time (0 top)
    };
    // In its own order the mode keeps the even lines as the later field of their frame.
    const Setting settings[] = {{DI_FIELD_ORDER_AS_MODE, DI_OUTPUT_RATE_FRAME, 1},
                                {DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FRAME, 0},
                                {DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FRAME, 1},
                                {DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FIELD, 0},
                                {DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FIELD, 1}};
    for (const Setting& set : settings) {
        std::vector<GuardedFrame> clip;
        for (int n = 0; n < frames; ++n) {
            const GuardedFrame early = MakeFrame(w, h, picture(2 * n)), late = MakeFrame(w, h, picture(2 * n + 1));
            clip.push_back(
                MakeFrame(w, h, [&](int64_t b, int r) { return ((r & 1) == set.first ? early : late).line(r)[b]; }));
        }
        for (const bool scalar : {false, true}) {
            const ScopedCpuMask mask(scalar ? 0u : ~0u);
            Processor p = NewModeProcessor(kMode, w, h);
            ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_FIELD_ORDER, &set.order));
            ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &set.rate));
            const int calls = set.rate == DI_OUTPUT_RATE_FIELD ? 2 : 1;
            GuardedFrame out(w, h, 2 * w);
            for (int n = 0; n < frames; ++n) {
                for (int call = 0; call < calls; ++call) {
                    ASSERT_EQ(DI_S_OK, p->ProcessFrame(clip[n].base(), out.base(), 2 * w, 2 * w));
                    if (n < 6) continue;
                    // The frame before, keeping the first field (at field rate the second
                    // call the second): the made-up lines are the other field at its time.
                    const int kept = calls == 2 ? set.first ^ call
                                     : set.order == DI_FIELD_ORDER_AS_MODE ? 0
                                                                           : set.first;
                    const int time = 2 * (n - 1) + (kept == set.first ? 0 : 1);
                    const GuardedFrame truth = MakeFrame(w, h, picture(time));
                    for (int r = 10 + (kept ^ 1); r < h - 10; r += 2) {
                        for (int x = 12; x < w - 12; ++x) {
                            ASSERT_EQ(truth.line(r)[2 * x], out.line(r)[2 * x])
                                << "order " << set.order << " rate " << set.rate << " frame " << n << " call " << call
                                << " line " << r << " pixel " << x << " scalar " << scalar;
                        }
                    }
                }
            }
        }
    }
}

// Sizes the mode does not cover get the line interpolation and no history.
TEST(MotionCompensatedMode, UncoveredSizesGetTheLineInterpolation) {
    std::mt19937 rng(TestSeed());
    ExpectLineInterpolationOnly(kMode, {{14, 8}, {17, 8}, {33, 12}, {64, 5}, {2, 2}, {16, 1}}, rng);
    for (const auto& s : std::vector<std::pair<int, int>>{{17, 8}, {64, 5}}) {
        Processor p = NewModeProcessor(kMode, s.first, s.second);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame src(s.first, s.second, 2 * s.first), out(s.first, s.second, 2 * s.first);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), out.base(), 2 * s.first, 2 * s.first));
        EXPECT_EQ(nullptr, in.motionBlock());
    }
}

// A heap that refuses the history refuses the frame: destination untouched, the count
// not advanced, nothing held; the next frame with a heap that grants starts the history.
TEST(MotionCompensatedMode, RefusedHistoryRefusesTheFrame) {
    const int w = 32, h = 8;
    std::mt19937 rng(TestSeed());
    Processor p = NewModeProcessor(kMode, w, h);
    CPelkDeinterlaceInspector in(p.get());
    GuardedFrame src(w, h, 2 * w), out(w, h, 2 * w);
    src.FillRandom(rng);
    {
        LimitHeap heap(0);
        const auto untouched = out.Snapshot();
        EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(src.base(), out.base(), 2 * w, 2 * w));
        EXPECT_EQ("", DescribeChange(untouched, out));
        EXPECT_EQ(0, in.frameCount());
        EXPECT_EQ(nullptr, in.motionBlock());
    }
    EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), out.base(), 2 * w, 2 * w));
    EXPECT_EQ(1, in.frameCount());
}

// Frames whose lines overlap get the line interpolation and leave the history as it was:
// the next proper frame continues the stream as if they had not come.
TEST(MotionCompensatedMode, OverlappingLinesLeaveTheHistory) {
    const int w = 32, h = 8;
    std::mt19937 rng(TestSeed());
    const std::vector<GuardedFrame> clip = MakeClip(w, h, 4, rng, [&](const GuardedFrame&, GuardedFrame& next, int) {
        next.FillRandom(rng);
    });
    const Stream reference = RunModeStream(kMode, clip, StreamRun{});
    Processor p = NewModeProcessor(kMode, w, h);
    CPelkDeinterlaceInspector in(p.get());
    GuardedFrame out(w, h, 2 * w);
    for (size_t i = 0; i < clip.size(); ++i) {
        if (i == 2) {
            GuardedFrame expected(w, h, 2 * w);
            vp::LineInterpolateKernel_Scalar(clip[i].base(), expected.base(), w, h, 2 * w - 2, 2 * w);
            EXPECT_EQ(DI_S_OK, p->ProcessFrame(clip[i].base(), out.base(), 2 * w - 2, 2 * w));
            EXPECT_EQ("", DescribeDifference(expected, out));
            EXPECT_EQ(2, in.frameCount());
        }
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(clip[i].base(), out.base(), 2 * w, 2 * w));
        EXPECT_EQ(reference[i], Lines(out)) << "frame " << i;
    }
}

// ---- The vector search, every kernel of the table ----

// The six field planes of one frame in a block of their own.
struct FieldPlanes {
    FieldPlanes(int w, int h) : g(vp::GetMotionGeometry(w, h)), block(vp::AlignedAlloc(g.frameBytes)) {
        frame = vp::MotionFrameAt(block, g);
    }
    ~FieldPlanes() { vp::AlignedFree(block); }
    FieldPlanes(const FieldPlanes&) = delete;
    FieldPlanes& operator=(const FieldPlanes&) = delete;
    vp::MotionGeometry g;
    uint8_t* block;
    vp::MotionFrame frame;
};

// The vectors after `fields` searches of the same pair of luma fields, each starting
// from the raw results of the one before.
std::vector<vp::MotionVector> SearchRepeatedly(vp::SearchMotionFieldFn search, const FieldPlanes& before,
                                               const FieldPlanes& after, int fields) {
    const vp::MotionGeometry& g = before.g;
    const size_t blocks = static_cast<size_t>(g.blocksPerRow) * g.blockRows;
    std::vector<vp::MotionVector> vectors(blocks, vp::MotionVector{99, 99}), raw(blocks, vp::MotionVector{0, 0});
    for (int i = 0; i < fields; ++i) {
        search(vp::MotionSearchField{before.frame.y[1], after.frame.y[1], g.lumaPitch, g.width, g.madeUpLines,
                                     g.blocksPerRow, g.blockRows, vectors.data(), raw.data()});
    }
    return vectors;
}

// A picture panning by a whole number of pixels and lines per field: the blocks away from
// the edges find its vector within a few fields, from the zero vector through the
// refinement rounds and the previous results.
TEST(MotionSearch, KnownPanGivesItsVector) {
    const int w = 96, h = 64;
    struct Pan {
        int vx2, vy;
    };
    for (const Pan pan : {Pan{4, 2}, Pan{-6, 0}, Pan{2, -2}, Pan{0, 4}, Pan{-8, -2}}) {
        // Field k - 1 is the odd lines at time -1, field k + 1 at time +1.
        const auto at = [&](int t) {
            return [=](int64_t b, int r) -> uint8_t {
                if (b & 1) return 128;
                return Texture(static_cast<double>(b / 2) - t * pan.vx2 / 2.0, static_cast<double>(r) - t * pan.vy);
            };
        };
        const GuardedFrame early = MakeFrame(w, h, at(-1)), late = MakeFrame(w, h, at(1));
        FieldPlanes before(w, h), after(w, h);
        vp::SplitMotionFrame_Scalar(early.base(), early.pitch(), before.g, before.frame, vp::kWholeFrame);
        vp::SplitMotionFrame_Scalar(late.base(), late.pitch(), after.g, after.frame, vp::kWholeFrame);
        for (const auto& k : KernelsOf(&vp::KernelTable::motionSearch)) {
            const std::vector<vp::MotionVector> v = SearchRepeatedly(k.fn, before, after, 8);
            const int bpr = before.g.blocksPerRow;
            // Blocks whose search reaches outside the picture are left out.
            for (int by = 1; by + 1 < before.g.blockRows; ++by) {
                for (int bx = 2; bx + 2 < bpr; ++bx) {
                    const vp::MotionVector got = v[static_cast<size_t>(by) * bpr + bx];
                    EXPECT_EQ(pan.vx2, got.vx2) << k.level << " pan " << pan.vx2 << "," << pan.vy << " block " << bx
                                                << "," << by;
                    EXPECT_EQ(pan.vy, got.vy) << k.level << " pan " << pan.vx2 << "," << pan.vy << " block " << bx
                                              << "," << by;
                }
            }
        }
    }
}

// Unrelated noise in the two fields has no vector: every block keeps the zero vector
// through the guard, however many fields the search has seen.
TEST(MotionSearch, NoiseKeepsTheZeroVector) {
    std::mt19937 rng(TestSeed());
    for (const auto& s : kSizes) {
        const int w = s.first, h = s.second;
        GuardedFrame early(w, h, 2 * w), late(w, h, 2 * w);
        early.FillRandom(rng);
        late.FillRandom(rng);
        FieldPlanes before(w, h), after(w, h);
        vp::SplitMotionFrame_Scalar(early.base(), early.pitch(), before.g, before.frame, vp::kWholeFrame);
        vp::SplitMotionFrame_Scalar(late.base(), late.pitch(), after.g, after.frame, vp::kWholeFrame);
        for (const auto& k : KernelsOf(&vp::KernelTable::motionSearch)) {
            const std::vector<vp::MotionVector> v = SearchRepeatedly(k.fn, before, after, 4);
            for (size_t b = 0; b < v.size(); ++b) {
                EXPECT_EQ(0, v[b].vx2) << k.level << " " << w << "x" << h << " block " << b;
                EXPECT_EQ(0, v[b].vy) << k.level << " " << w << "x" << h << " block " << b;
            }
        }
    }
}

// The split: each row of each field plane holds its line's samples, the margins repeat
// the edge samples and rows; nothing outside the planes is written.
TEST(SplitMotionFrame, FieldRowsAndMarginsRepeatTheEdges) {
    std::mt19937 rng(TestSeed());
    for (const auto& s : kSizes) {
        const int w = s.first, h = s.second;
        GuardedFrame src(w, h, -(2 * w + 6));
        src.FillRandom(rng);
        for (const auto& k : KernelsOf(&vp::KernelTable::motionSplit)) {
            FieldPlanes planes(w, h);
            k.fn(src.base(), src.pitch(), planes.g, planes.frame, vp::kWholeFrame);
            const vp::MotionGeometry& g = planes.g;
            for (int p = 0; p < 2; ++p) {
                const int rows = g.fieldLines[p];
                for (int r = -vp::kMotionMarginRows; r < rows + vp::kMotionMarginRows; ++r) {
                    const int line = 2 * std::min(std::max(r, 0), rows - 1) + p;
                    const uint8_t* packed = src.line(line);
                    for (int x = -vp::kMotionMarginColumns; x < w + vp::kMotionMarginColumns; ++x) {
                        const int cx = std::min(std::max(x, 0), w - 1);
                        ASSERT_EQ(packed[2 * cx], planes.frame.y[p][r * g.lumaPitch + x])
                            << k.level << " " << w << "x" << h << " Y parity " << p << " row " << r << " x " << x;
                    }
                    for (int x = -vp::kMotionMarginColumns; x < w / 2 + vp::kMotionMarginColumns; ++x) {
                        const int cx = std::min(std::max(x, 0), w / 2 - 1);
                        ASSERT_EQ(packed[4 * cx + 1], planes.frame.u[p][r * g.chromaPitch + x])
                            << k.level << " U parity " << p << " row " << r << " x " << x;
                        ASSERT_EQ(packed[4 * cx + 3], planes.frame.v[p][r * g.chromaPitch + x])
                            << k.level << " V parity " << p << " row " << r << " x " << x;
                    }
                }
            }
        }
    }
}

}  // namespace
