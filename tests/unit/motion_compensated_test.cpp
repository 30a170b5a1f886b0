// SPDX-License-Identifier: MIT
// The motion-compensated mode: its rules on small fixtures (the kept field exact, still
// stripes woven exactly, a cut inside a frame, a low-angle edge made along its
// direction, a known pan's vector, noise held at the zero vector by the guard, a pan
// rebuilt along its vector, chroma along the vector halved), its frame history and
// delay, the sizes it leaves to the line interpolation and refused frames (resets are in
// the field order suite). Frames lie against guard pages; the runs cover padded, negative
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

// Still one-line stripes (white made-up lines, kept lines black or grey) whose kept field
// changes between the two shades, as when something passes over the kept lines only. The
// kept lines are flat, so the spatial value is their shade. Where fields k - 1 and k + 1
// are the same at the pixel and beside it and the kept field changes on one side in time
// only (the same in field k - 2 or in k + 2), the spatial value is held within the
// temporal bounds, white less the change (40), instead of flattening the stripe; where
// the kept field changes on both sides, or the other field differs by one level beside
// the pixel (as encoded pictures do), it is not.
TEST(MotionCompensatedRules, StripesStayWithinTheTemporalBoundsWhenTheKeptFieldChangesOnOneSide) {
    const int w = 64, h = 16;
    const auto stripes = [](int keptShade, bool noise) {
        return [=](int64_t b, int r) -> uint8_t {
            if (b & 1) return 128;
            if ((r & 1) == 0) return static_cast<uint8_t>(keptShade);
            return static_cast<uint8_t>(noise && (b & 2) ? 234 : 235);
        };
    };
    struct Case {
        const char* name;
        int kept[6];         // the kept lines' shade of each frame
        bool noise[6];       // the made-up lines 234 at odd pixels in that frame
        bool held;           // the made-up lines held at 195, else the kept shade
    };
    const Case cases[] = {
        {"one side", {16, 16, 56, 56, 16, 16}, {}, true},
        {"both sides", {16, 56, 16, 56, 16, 56}, {}, false},
        {"noise beside", {16, 16, 56, 56, 16, 16}, {false, true, false, true, false, true}, false},
    };
    for (const Case& c : cases) {
        std::vector<GuardedFrame> clip;
        for (int n = 0; n < 6; ++n) clip.push_back(MakeFrame(w, h, stripes(c.kept[n], c.noise[n])));
        for (const bool scalar : {false, true}) {
            const ScopedCpuMask mask(scalar ? 0u : ~0u);
            Processor p = NewModeProcessor(kMode, w, h);
            GuardedFrame out(w, h, 2 * w);
            for (int n = 0; n < 6; ++n) {
                ASSERT_EQ(DI_S_OK, p->ProcessFrame(clip[n].base(), out.base(), 2 * w, 2 * w));
                if (n < 3) continue;
                // The output is frame n - 1: its kept lines as they are, its made-up lines
                // held or flat.
                const uint8_t madeUp = c.held ? 195 : static_cast<uint8_t>(c.kept[n - 1]);
                for (int r = 0; r < h; ++r) {
                    for (int64_t b = 0; b < 2 * w; ++b) {
                        const uint8_t expected = (r & 1) == 0 ? clip[n - 1].line(r)[b] : (b & 1) ? 128 : madeUp;
                        ASSERT_EQ(expected, out.line(r)[b]) << c.name << " frame " << n - 1 << " line " << r
                                                            << " byte " << b << " scalar " << scalar;
                    }
                }
            }
        }
    }
}

// A still picture whose lines are constant along them, kept line r (even) `kept(r)` and
// made-up line r (odd) `other(r)`, the kept field lifted by `lift` levels in every other
// frame, so that something changes: `check(out, r, scalar)` for each made-up line away
// from the clamped edge lines of the outputs of the plain frames, at every kernel level
// and at scalar.
void CheckLiftedStillLines(int w, int h, const std::function<int(int)>& kept, const std::function<int(int)>& other,
                           int lift, const std::function<void(const GuardedFrame&, int, bool)>& check) {
    const auto frame = [&](int by) {
        return MakeFrame(w, h, [&](int64_t b, int r) -> uint8_t {
            if (b & 1) return 128;
            return static_cast<uint8_t>((r & 1) ? other(r) : kept(r) + by);
        });
    };
    const GuardedFrame plain = frame(0), lifted = frame(lift);
    const GuardedFrame* clip[] = {&lifted, &plain, &lifted, &plain, &lifted, &plain};
    for (const bool scalar : {false, true}) {
        const ScopedCpuMask mask(scalar ? 0u : ~0u);
        Processor p = NewModeProcessor(kMode, w, h);
        GuardedFrame out(w, h, 2 * w);
        for (int n = 0; n < 6; ++n) {
            ASSERT_EQ(DI_S_OK, p->ProcessFrame(clip[n]->base(), out.base(), 2 * w, 2 * w));
            // The output is frame n - 1, a plain one for even n.
            if (n < 2 || (n & 1) != 0) continue;
            for (int r = 9; r < h - 9; r += 2) check(out, r, scalar);
        }
    }
}

// A vertical wave of 7 lines' period (0.29 cycles a field line) in both fields: in a frame
// of the plain kept field, fields k - 1 and k + 1 agree with the truth, so the temporal
// value is taken and bounded by 4 around it. The cubic alone misses a fifth of the wave;
// the high band of fields k - 1 and k + 1 over five of their lines restores it to within
// 1 level (the three-line band of before stopped at the bound, 4 off).
TEST(MotionCompensatedRules, StillVerticalDetailIsRestoredByTheOtherFieldsHighBand) {
    const double pi = std::acos(-1.0);
    const auto wave = [=](int r) { return static_cast<int>(std::lround(128 + 100 * std::cos(2 * pi * r / 7 + 0.3))); };
    CheckLiftedStillLines(32, 40, wave, wave, 4, [&](const GuardedFrame& out, int r, bool scalar) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_NEAR(wave(r), out.line(r)[2 * x], 1) << "line " << r << " pixel " << x << " scalar " << scalar;
        }
    });
}

// A vertical wave turning by half a period a field, as aliased moving rings do: the kept
// field shows it in one phase and fields k - 1 and k + 1 both in the opposite one, so they
// agree with each other and the kept field with fields k - 2 and k + 2 (but for the lift
// of 2). The made-up lines are the kept field's phase: where the truth is at least 30
// levels from grey, the output lies on its side of grey (weaving fields k - 1 and k + 1
// puts every one on the other).
TEST(MotionCompensatedRules, WaveTurningHalfAPeriodAFieldKeepsTheKeptFieldsPhase) {
    const double pi = std::acos(-1.0);
    const auto wave = [=](int r) { return static_cast<int>(std::lround(128 + 80 * std::cos(2 * pi * r / 10 + 0.3))); };
    // The picture at the kept field's time; the other field's time has the opposite phase.
    const auto truth = [&](int r) { return 256 - wave(r); };
    CheckLiftedStillLines(32, 48, truth, wave, 2, [&](const GuardedFrame& out, int r, bool scalar) {
        if (std::abs(truth(r) - 128) < 30) return;
        for (int x = 0; x < 32; ++x) {
            ASSERT_GT((truth(r) - 128) * (out.line(r)[2 * x] - 128), 0)
                << "line " << r << " pixel " << x << " truth " << truth(r) << " scalar " << scalar;
        }
    });
}

// Runs the clip before, cur, after through a new processor, at every kernel level or at
// scalar, into `out`: the output of `cur`, one frame late, in the mode's own order.
void OutputOfMiddleFrame(const GuardedFrame& before, const GuardedFrame& cur, const GuardedFrame& after, bool scalar,
                         GuardedFrame& out) {
    const ScopedCpuMask mask(scalar ? 0u : ~0u);
    Processor p = NewModeProcessor(kMode, cur.width(), cur.height());
    for (const GuardedFrame* f : {&before, &cur, &after}) {
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(f->base(), out.base(), f->pitch(), out.pitch()));
    }
}

// A texture whose kept lines match as well along both slants (a pattern of period 4
// pixels, each kept line shifted by 2 from the one above, as aliased rings look to the
// field): no edge direction, so where the gate takes the spatial value it is the
// vertical interpolation, flat, instead of a slant picked from two equally good ones. The
// fields around disagree everywhere, so that the spatial value is taken.
TEST(MotionCompensatedRules, TextureMatchingBothSlantsTakesNoEdgeDirection) {
    const int w = 64, h = 24;
    const uint8_t pattern[4] = {100, 100, 140, 140};
    const auto luma = [](int shade) {
        return [=](int64_t b, int) -> uint8_t { return (b & 1) ? 128 : static_cast<uint8_t>(shade); };
    };
    const GuardedFrame before = MakeFrame(w, h, luma(255));
    const GuardedFrame cur = MakeFrame(w, h, [&](int64_t b, int r) -> uint8_t {
        if (b & 1) return 128;
        return (r & 1) ? 0 : pattern[(b / 2 + r) % 4];
    });
    const GuardedFrame after = MakeFrame(w, h, luma(255));
    // In its own order the mode keeps the even field as the later one of its frame: the
    // output of `cur` reads fields k - 2 (`before`), k - 1 and k (`cur`), k + 1 and k + 2
    // (`after`).
    for (const bool scalar : {false, true}) {
        GuardedFrame out(w, h, 2 * w);
        ASSERT_NO_FATAL_FAILURE(OutputOfMiddleFrame(before, cur, after, scalar, out));
        // (a1 + b1 + 1) >> 1 of the two phases, away from the edges' clamped lines and columns.
        for (int r = 3; r < h - 4; r += 2) {
            for (int x = 8; x < w - 8; ++x) {
                ASSERT_EQ(120, out.line(r)[2 * x]) << "line " << r << " pixel " << x << " scalar " << scalar;
            }
        }
    }
}

// Low-angle features in the kept field, with fields k - 1 black and k + 1 white and
// fields k - 2 and k + 2 white, so that the spatial value is taken everywhere: a sharp
// straight edge (3 pixels a line, dark left of it, light right) and a light ridge (a line
// 13 pixels across, 2 pixels a line, brightest along its middle). The kept lines match
// along each over its whole length, far better than vertically and worse along the
// opposite slant: a strong edge, so the made-up pixels lean three quarters towards the
// cubic along it through the four kept lines (exact on such features) and only a quarter
// towards the vertical interpolation, which smears the edge across the pixels between
// the kept lines' edges and cuts the ridge's middle down towards its sides. Along the
// ridge the cubic along it lies above both vertical neighbours of the pixel: it is not
// held between them. U carries the same features at its own columns (24 further along the
// feature): chroma lines have no
// strong edges, their pixels take the edge's samples and the vertical cubic half and half.
TEST(MotionCompensatedRules, LowAngleEdgesLeanAlongTheEdge) {
    const int w = 96, h = 24;
    struct Feature {
        const char* name;
        int (*shade)(int x, int r);
    };
    const Feature features[] = {
        {"edge", [](int x, int r) { return x > 20 + 3 * r ? 200 : 40; }},
        {"ridge", [](int x, int r) { return 40 + std::max(0, 160 - 160 * std::abs(x - 20 - 2 * r) / 6); }},
    };
    const auto flat = [](uint8_t shade) {
        return [=](int64_t b, int) -> uint8_t { return (b & 1) ? 128 : shade; };
    };
    for (const Feature& f : features) {
        const auto picture = [&](int64_t b, int r) -> uint8_t {
            if ((b & 3) == 1) return static_cast<uint8_t>(f.shade(static_cast<int>(b / 4) + 24, r));
            if (b & 1) return 128;
            return static_cast<uint8_t>(f.shade(static_cast<int>(b / 2), r));
        };
        const GuardedFrame before = MakeFrame(w, h, flat(255));
        const GuardedFrame cur = MakeFrame(w, h, [&](int64_t b, int r) { return (r & 1) ? flat(0)(b, r) : picture(b, r); });
        const GuardedFrame after = MakeFrame(w, h, flat(255));
        for (const bool scalar : {false, true}) {
            GuardedFrame out(w, h, 2 * w);
            ASSERT_NO_FATAL_FAILURE(OutputOfMiddleFrame(before, cur, after, scalar, out));
            int checked = 0;
            for (int r = 5; r < h - 4; r += 2) {
                for (int x = 12; x < w - 12; ++x) {
                    const auto at = [&](int line) { return f.shade(x, line); };
                    const int cubic = (9 * (at(r - 1) + at(r + 1)) - (at(r - 3) + at(r + 3)) + 8) >> 4;
                    const int truth = at(r);
                    if (std::abs(cubic - truth) < 24) continue;
                    ++checked;
                    // A quarter of the vertical interpolation's error, rounded.
                    EXPECT_LE(4 * std::abs(out.line(r)[2 * x] - truth), std::abs(cubic - truth) + 2)
                        << f.name << ", line " << r << " pixel " << x << " scalar " << scalar;
                }
            }
            EXPECT_GE(checked, 6) << f.name;
            if (f.shade(0, 0) != 40 || f.shade(95, 0) != 200) continue;  // the edge's U only
            int checkedU = 0;
            for (int r = 5; r < h - 4; r += 2) {
                for (int c = 4; c < w / 2 - 4; ++c) {
                    const auto at = [&](int line) { return f.shade(c + 24, line); };
                    const int cubic = (9 * (at(r - 1) + at(r + 1)) - (at(r - 3) + at(r + 3)) + 8) >> 4;
                    const int error = std::abs(cubic - at(r));
                    if (error < 24) continue;
                    ++checkedU;
                    // Half of the vertical interpolation's error, rounded.
                    EXPECT_NEAR(2 * std::abs(out.line(r)[4 * c + 1] - at(r)), error, 2)
                        << f.name << ", U line " << r << " sample " << c << " scalar " << scalar;
                }
            }
            EXPECT_GE(checkedU, 6) << f.name;
        }
    }
}

// Smooth texture at frame coordinates (x pixels, y lines), moved by (dx, dy).
uint8_t Texture(double x, double y) {
    return static_cast<uint8_t>(std::lround(128 + 45 * std::sin(x / 6.1) + 45 * std::sin(y / 5.3 + x / 17.0)));
}

// Progressive pictures panning by 2 pixels and 2 lines per field, interlaced with each
// field taken at its own time: once the search has found the vector, every made-up
// sample away from the edges, luma and chroma, is the picture at the kept field's time,
// exactly: chroma moves by one chroma sample a field, the luma vector halved. In every
// field order and at both rates, so that each pairing of frames into fields is checked.
TEST(MotionCompensatedRules, KnownPanIsRebuiltAlongItsVector) {
    const int w = 96, h = 48, vx2 = 4, vy = 2, frames = 10;
    const auto picture = [&](int t) {
        return [=](int64_t b, int r) -> uint8_t {
            const double y = static_cast<double>(r) - t * vy;
            if ((b & 1) == 0) return Texture(static_cast<double>(b / 2) - t * vx2 / 2.0, y);
            // U and V of the pixel pair b / 4, sited at its first pixel.
            const double x = static_cast<double>(b / 4 * 2) - t * vx2 / 2.0;
            return (b & 2) ? Texture(x + 7, y + 3) : static_cast<uint8_t>(255 - Texture(x, y));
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
                        for (int64_t b = 24; b < 2 * (w - 12); ++b) {
                            ASSERT_EQ(truth.line(r)[b], out.line(r)[b])
                                << "order " << set.order << " rate " << set.rate << " frame " << n << " call " << call
                                << " line " << r << " byte " << b << " scalar " << scalar;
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

// Three frames' field planes around a kept field at time 0: frame n (n = -1, 0, 1) has
// its even lines from picture(2n) and its odd lines from picture(2n + 1), so fields k - 2
// .. k + 2 are the pictures at times -2 .. 2.
struct FiveFields {
    FiveFields(int w, int h, const std::function<Picture(int)>& picture)
        : frames{{w, h}, {w, h}, {w, h}} {
        for (int n = 0; n < 3; ++n) {
            const Picture even = picture(2 * n - 2), odd = picture(2 * n - 1);
            const GuardedFrame f = MakeFrame(w, h, [&](int64_t b, int r) { return ((r & 1) ? odd : even)(b, r); });
            vp::SplitMotionFrame_Scalar(f.base(), f.pitch(), frames[n].g, frames[n].frame, vp::kWholeFrame);
        }
    }
    const vp::MotionGeometry& g() const { return frames[0].g; }
    FieldPlanes frames[3];
};

struct SearchResult {
    std::vector<vp::MotionVector> vectors, raw;
    std::vector<uint8_t> trusted;
};

// The vectors after `fields` searches of the same five fields, each starting from the
// raw results of the one before.
SearchResult SearchRepeatedly(vp::SearchMotionFieldFn search, const FiveFields& f, int fields) {
    const vp::MotionGeometry& g = f.g();
    const size_t blocks = static_cast<size_t>(g.blocksPerRow) * g.blockRows;
    SearchResult r{std::vector<vp::MotionVector>(blocks, vp::MotionVector{99, 99}),
                   std::vector<vp::MotionVector>(blocks, vp::MotionVector{0, 0}), std::vector<uint8_t>(blocks, 99)};
    const vp::MotionFrame &prev = f.frames[0].frame, &cur = f.frames[1].frame, &next = f.frames[2].frame;
    for (int i = 0; i < fields; ++i) {
        search(vp::MotionSearchField{prev.y[1], cur.y[1], cur.y[0], prev.y[0], next.y[0], g.lumaPitch, g.width,
                                     g.madeUpLines, g.blocksPerRow, g.blockRows, r.vectors.data(), r.raw.data(),
                                     r.trusted.data()});
    }
    return r;
}

// The luma of a picture moving by (vx2 half pixels, vy lines) a field, from a function of
// the pixel and line at time 0; chroma flat.
Picture Moving(int t, int vx2, int vy, const std::function<uint8_t(double x, double y)>& at0) {
    return [=](int64_t b, int r) -> uint8_t {
        if (b & 1) return 128;
        return at0(static_cast<double>(b / 2) - t * vx2 / 2.0, static_cast<double>(r) - t * vy);
    };
}

// Blocks whose reads along 2v (fields k - 2 and k + 2) stay inside the picture.
bool InsideAlongTwice(const vp::MotionGeometry& g, int bx, int by, int vx2, int vy) {
    const int x0 = bx * vp::kMotionBlockWidth, j0 = by * vp::kMotionBlockLines;
    const int ax = std::abs(vx2) + 2, ay = std::abs(vy) + 1;
    return x0 >= ax && x0 + vp::kMotionBlockWidth + ax <= g.width && j0 >= ay &&
           j0 + vp::kMotionBlockLines + ay <= g.fieldLines[1];
}

// A picture panning by a whole number of pixels and lines per field: the blocks away from
// the edges find its vector within a few fields, from the zero vector through the steps
// of each round and the previous results, up to the ends of the ranges.
TEST(MotionSearch, KnownPanGivesItsVector) {
    const int w = 160, h = 96;
    struct Pan {
        int vx2, vy;
    };
    // Far pans on a broader texture, whose fields k - 1 and k + 1 stay within half its
    // periods of each other.
    const auto broad = [](double x, double y) { return Texture(x / 2, y / 2); };
    for (const Pan pan : {Pan{4, 2}, Pan{-6, 0}, Pan{2, -2}, Pan{0, 4}, Pan{-8, -2}, Pan{20, 6}, Pan{-28, -4},
                          Pan{32, 0}, Pan{-32, 6}, Pan{0, -6}}) {
        const bool far = std::abs(pan.vx2) > 8 || std::abs(pan.vy) > 4;
        const FiveFields fields(w, h, [&](int t) {
            return far ? Moving(t, pan.vx2, pan.vy, broad) : Moving(t, pan.vx2, pan.vy, Texture);
        });
        const vp::MotionGeometry& g = fields.g();
        for (const auto& k : KernelsOf(&vp::KernelTable::motionSearch)) {
            const std::vector<vp::MotionVector> v = SearchRepeatedly(k.fn, fields, 8).vectors;
            int checked = 0;
            for (int by = 0; by < g.blockRows; ++by) {
                for (int bx = 0; bx < g.blocksPerRow; ++bx) {
                    if (!InsideAlongTwice(g, bx, by, pan.vx2, pan.vy)) continue;
                    ++checked;
                    const vp::MotionVector got = v[static_cast<size_t>(by) * g.blocksPerRow + bx];
                    EXPECT_EQ(pan.vx2, got.vx2) << k.level << " pan " << pan.vx2 << "," << pan.vy << " block " << bx
                                                << "," << by;
                    EXPECT_EQ(pan.vy, got.vy) << k.level << " pan " << pan.vx2 << "," << pan.vy << " block " << bx
                                              << "," << by;
                }
            }
            EXPECT_GE(checked, 10) << "pan " << pan.vx2 << "," << pan.vy;
        }
    }
}

// Unrelated noise in every field has no vector: every block keeps the zero vector
// through the guard, however many fields the search has seen.
TEST(MotionSearch, NoiseKeepsTheZeroVector) {
    std::mt19937 rng(TestSeed());
    for (const auto& s : kSizes) {
        const int w = s.first, h = s.second;
        std::vector<GuardedFrame> noise;
        for (int t = 0; t < 6; ++t) {
            noise.emplace_back(w, h, 2 * w);
            noise.back().FillRandom(rng);
        }
        const FiveFields fields(w, h, [&](int t) -> Picture {
            const GuardedFrame* n = &noise[static_cast<size_t>(t + 2)];
            return [n](int64_t b, int r) { return n->line(r)[b]; };
        });
        for (const auto& k : KernelsOf(&vp::KernelTable::motionSearch)) {
            const std::vector<vp::MotionVector> v = SearchRepeatedly(k.fn, fields, 4).vectors;
            for (size_t b = 0; b < v.size(); ++b) {
                EXPECT_EQ(0, v[b].vx2) << k.level << " " << w << "x" << h << " block " << b;
                EXPECT_EQ(0, v[b].vy) << k.level << " " << w << "x" << h << " block " << b;
            }
        }
    }
}

// Fields k - 1 and k + 1 of one pan, so that its vector matches them exactly: the search
// finds it as its raw result, but the three-field guard stores it only where the kept
// fields k - 2, k and k + 2 continue the pan; where they are noise it stores the zero
// vector.
TEST(MotionSearch, ThreeFieldGuardNeedsTheKeptFieldsAlongTheVector) {
    std::mt19937 rng(TestSeed());
    const int w = 96, h = 48, vx2 = 6, vy = 2;
    std::vector<GuardedFrame> noise;
    for (int t = 0; t < 6; ++t) {
        noise.emplace_back(w, h, 2 * w);
        noise.back().FillRandom(rng);
    }
    for (const bool keptPan : {true, false}) {
        const FiveFields fields(w, h, [&](int t) -> Picture {
            if ((t & 1) != 0 || keptPan) return Moving(t, vx2, vy, Texture);
            const GuardedFrame* n = &noise[static_cast<size_t>(t + 2)];
            return [n](int64_t b, int r) { return n->line(r)[b]; };
        });
        const vp::MotionGeometry& g = fields.g();
        for (const auto& k : KernelsOf(&vp::KernelTable::motionSearch)) {
            const SearchResult r = SearchRepeatedly(k.fn, fields, 8);
            int checked = 0;
            for (int by = 0; by < g.blockRows; ++by) {
                for (int bx = 0; bx < g.blocksPerRow; ++bx) {
                    const size_t b = static_cast<size_t>(by) * g.blocksPerRow + bx;
                    const std::string where = std::string(k.level) + (keptPan ? " kept fields pan" : " kept noise") +
                                              " block " + std::to_string(bx) + "," + std::to_string(by);
                    if (!keptPan) {
                        EXPECT_EQ(0, r.vectors[b].vx2) << where;
                        EXPECT_EQ(0, r.vectors[b].vy) << where;
                    }
                    if (!InsideAlongTwice(g, bx, by, vx2, vy)) continue;
                    ++checked;
                    EXPECT_EQ(vx2, r.raw[b].vx2) << where << " raw";
                    EXPECT_EQ(vy, r.raw[b].vy) << where << " raw";
                    if (keptPan) {
                        EXPECT_EQ(vx2, r.vectors[b].vx2) << where;
                        EXPECT_EQ(vy, r.vectors[b].vy) << where;
                    }
                }
            }
            EXPECT_GE(checked, 10);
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
