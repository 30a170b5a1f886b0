// SPDX-License-Identifier: MIT
// The pixel-motion adaptive mode: the lines every kernel of the table writes, the motion
// values and decisions the mode promises, and the mode's life through the processor
// (first frames, resets, pitches, in place, unsupported sizes, missing buffers and
// refused allocations).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cpu_mask.h"
#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/two_frame/pixel_adaptive.h"
#include "mode_harness.h"
#include "pixel_content.h"
#include "processor_access.h"

namespace {

using vptest::DescribeChange;
using vptest::DescribeDifference;
using vptest::GuardedBuffer;
using vptest::GuardedFrame;
using vptest::PixelKernelRig;
using vptest::Placement;

uint8_t Avg(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }
uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// ---------------------------------------------------------------------------------------
// What the kernels write

// Every line of the destination and of the frame copy, and no padding byte: the copy and
// the destination's odd lines are the source's, lines 0 and height - 2 (and the last line
// of an odd height) the current frame's. Runs `kernel` on a random pair into destinations
// and copies prefilled with 0x00 and 0xFF, from a source at an odd pitch.
TEST(PixelAdaptiveKernel, WritesEveryLineAndTheFrameCopy) {
    std::mt19937 rng(vptest::TestSeed());
    for (const auto& kernel : vptest::KernelsOf(&vp::KernelTable::pixelAdaptive)) {
        for (int h = 3; h <= 12; ++h) {
            const int w = 32, sp = -(2 * w + 5), cp = 2 * w + 16, dp = 2 * w + 9;
            PixelKernelRig low(w, h, sp, cp, dp, Placement::kAgainstEnd), high(w, h, sp, cp, dp, Placement::kAgainstEnd);
            low.source.FillRandom(rng);
            low.previous.FillRandom(rng);
            high.source.CopyFrom(low.source);
            high.previous.CopyFrom(low.previous);
            for (int r = 0; r < h; ++r) {
                const bool last = r + 1 == h;  // padding but after the last line
                std::memset(low.dst.line(r), 0x00, last ? 2 * w : dp);
                std::memset(high.dst.line(r), 0xFF, last ? 2 * w : dp);
                std::memset(low.current.line(r), 0x00, last ? 2 * w : cp);
                std::memset(high.current.line(r), 0xFF, last ? 2 * w : cp);
            }
            low.Run(kernel.fn);
            high.Run(kernel.fn);
            for (int r = 0; r < h; ++r) {
                const std::string where = std::string(kernel.level) + " height " + std::to_string(h) + " line " +
                                          std::to_string(r);
                ASSERT_EQ(0, std::memcmp(low.source.line(r), low.current.line(r), 2 * w)) << where << " copy";
                ASSERT_EQ(0, std::memcmp(low.source.line(r), high.current.line(r), 2 * w)) << where << " copy";
                ASSERT_EQ(0, std::memcmp(low.dst.line(r), high.dst.line(r), 2 * w)) << where << " is written";
                const bool current = (r & 1) || r == 0 || r >= h - 2;
                if (current) {
                    ASSERT_EQ(0, std::memcmp(low.source.line(r), low.dst.line(r), 2 * w)) << where;
                }
                for (int x = 2 * w; r + 1 < h && x < dp; ++x) {
                    ASSERT_EQ(0x00, low.dst.line(r)[x]) << "padding after line " << r;
                    ASSERT_EQ(0xFF, high.dst.line(r)[x]) << "padding after line " << r;
                }
                for (int x = 2 * w; r + 1 < h && x < cp; ++x) {
                    ASSERT_EQ(0x00, low.current.line(r)[x]) << "copy padding after line " << r;
                    ASSERT_EQ(0xFF, high.current.line(r)[x]) << "copy padding after line " << r;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The mode through the processor

using vptest::LimitHeap;
using vptest::Processor;
using vptest::Stream;
using vptest::StreamRun;

Processor NewPixelProcessor(int w, int h) { return vptest::NewModeProcessor(DI_MODE_PIXEL_ADAPTIVE, w, h); }

// A frame whose even lines, odd lines and chroma are far apart, so that every output
// byte shows which rule produced it: woven (the current line), interpolated (the odd
// lines around it) or the field copy.
void FillDistinctLines(GuardedFrame& f, int lumaShift) {
    for (int r = 0; r < f.height(); ++r) {
        for (int64_t x = 0; x < f.lineBytes(); ++x) {
            const int base = (r & 1) ? 40 + 3 * r % 50 : 150 + 5 * r % 60;
            const int chroma = (r & 1) ? 30 + (7 * r + x) % 20 : 220 - (3 * r + x) % 20;
            f.line(r)[x] = (x & 1) ? static_cast<uint8_t>(chroma) : Clamp(base + x % 7 + lumaShift);
        }
    }
}

// Interpolated pixel x (both bytes) of even line i of frame f.
bool IsInterpolated(const GuardedFrame& out, const GuardedFrame& f, int i, int x) {
    for (int k = 2 * x; k < 2 * x + 2; ++k) {
        if (out.line(i)[k] != Avg(f.line(i - 1)[k], f.line(i + 1)[k])) return false;
    }
    return true;
}
bool IsWoven(const GuardedFrame& out, const GuardedFrame& f, int i, int x) {
    return out.line(i)[2 * x] == f.line(i)[2 * x] && out.line(i)[2 * x + 1] == f.line(i)[2 * x + 1];
}

// Uniform luma change gives the stated memories and decisions.
TEST(PixelAdaptiveMode, UniformLumaChangeGivesStatedDecisions) {
    const int w = 48, h = 12;
    struct Case {
        int change;
        uint8_t inner, first, secondLast, last;
        bool innerMoves;
    };
    // At the edges the zero margins lower the measure: 17 gives 10, 10 and 7; 16 gives 9, 9 and 6.
    const Case cases[] = {{16, 12, 9, 9, 6, false}, {17, 13, 10, 10, 7, true}, {0, 0, 0, 0, 0, false}};
    for (const Case& c : cases) {
        Processor p = NewPixelProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame first(w, h, 2 * w), second(w, h, 2 * w), out(w, h, 2 * w);
        FillDistinctLines(first, 0);
        FillDistinctLines(second, c.change);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(first.base(), out.base(), 2 * w, 2 * w));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(second.base(), out.base(), 2 * w, 2 * w));
        const uint8_t* memory = in.motionMemory();
        for (int r = 0; r < h; ++r) {
            // Rows 2 .. h - 3 belong to the decided lines 2 .. h - 4; the rest stay zero.
            const bool used = r >= 2 && r <= h - 3;
            const uint8_t* row = memory + r * w;
            EXPECT_EQ(used ? c.first : 0, row[0]) << "change " << c.change << " row " << r;
            EXPECT_EQ(used ? c.secondLast : 0, row[w - 2]) << "change " << c.change << " row " << r;
            EXPECT_EQ(used ? c.last : 0, row[w - 1]) << "change " << c.change << " row " << r;
            for (int x = 1; x < w - 2; ++x) ASSERT_EQ(used ? c.inner : 0, row[x]) << "row " << r << " x " << x;
        }
        for (int i = 2; i <= h - 4; i += 2) {
            for (int x = 0; x < w; ++x) {
                const bool moves = c.innerMoves && x >= 1 && x < w - 2;
                EXPECT_TRUE(moves ? IsInterpolated(out, second, i, x) : IsWoven(out, second, i, x))
                    << "change " << c.change << " line " << i << " pixel " << x;
            }
        }
        for (int r : {0, 1, h - 3, h - 2, h - 1}) {
            EXPECT_EQ(0, std::memcmp(out.line(r), second.line(r), 2 * w)) << "line " << r << " is the current one";
        }
    }
}

// A processor that has seen one frame of distinct lines and is then given the same
// frame again: the measure is zero, so the memory a test sets only decays.
struct StillStream {
    StillStream(int w, int h) : w(w), p(NewPixelProcessor(w, h)), in(p.get()), frame(w, h, 2 * w), out(w, h, 2 * w) {
        FillDistinctLines(frame, 0);
        EXPECT_EQ(DI_S_OK, Next());
    }
    int32_t Next() { return p->ProcessFrame(frame.base(), out.base(), 2 * w, 2 * w); }
    uint8_t* Memory(int row) { return in.motionMemory() + row * w; }

    int w;
    Processor p;
    CPelkDeinterlaceInspector in;
    GuardedFrame frame, out;
};

// Memory decays by halves until static.
TEST(PixelAdaptiveMode, MemoryHalvesUntilStill) {
    const int w = 32, h = 8;
    StillStream still(w, h);
    std::memset(still.Memory(0), 255, static_cast<size_t>(w) * h);
    const struct {
        uint8_t memory;
        bool moving;
    } steps[] = {{128, true}, {64, true}, {32, true}, {16, true}, {8, false}, {4, false}};
    for (const auto& s : steps) {
        ASSERT_EQ(DI_S_OK, still.Next());
        for (int r = 2; r <= 5; ++r) EXPECT_EQ(s.memory, still.Memory(r)[5]) << "row " << r;
        EXPECT_EQ(255, still.Memory(1)[5]) << "row 1 is never used";
        EXPECT_EQ(255, still.Memory(6)[5]) << "rows after the last pair are never used";
        for (int i : {2, 4}) {
            for (int x = 0; x < w; ++x) {
                ASSERT_TRUE(s.moving ? IsInterpolated(still.out, still.frame, i, x)
                                     : IsWoven(still.out, still.frame, i, x))
                    << "memory " << int(s.memory) << " line " << i << " pixel " << x;
            }
        }
    }
}

// The pixel follows the memory of the line below.
TEST(PixelAdaptiveMode, PixelFollowsTheMemoryOfTheLineBelow) {
    const int w = 32, h = 10;
    StillStream still(w, h);
    // Still frames halve each memory: 26 -> 13 (moving), 24 -> 12 (static).
    still.Memory(5)[3] = 26;  // row 5: the line below even line 4
    still.Memory(5)[9] = 24;
    still.Memory(4)[20] = 26;  // row 4: the line itself
    ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_EQ(13, still.Memory(5)[3]);
    EXPECT_EQ(12, still.Memory(5)[9]);
    for (int i : {2, 4, 6}) {
        for (int x = 0; x < w; ++x) {
            const bool moving = i == 4 && (x == 3 || x == 20);
            EXPECT_TRUE(moving ? IsInterpolated(still.out, still.frame, i, x) : IsWoven(still.out, still.frame, i, x))
                << "line " << i << " pixel " << x;
        }
    }
}

TEST(PixelAdaptiveMode, ChromaBytesFollowTheirOwnPixel) {
    // Pixels 2c and 2c + 1 share a U and V pair, yet each carries its own decision.
    StillStream still(32, 8);
    still.Memory(2)[6] = 255;  // pixel 6 of line 2 moves, pixel 7 beside it does not
    ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_TRUE(IsInterpolated(still.out, still.frame, 2, 6));
    EXPECT_TRUE(IsWoven(still.out, still.frame, 2, 7));
    EXPECT_TRUE(IsWoven(still.out, still.frame, 2, 5));
}

// First frame after every reset is line interpolated.
// After every kind of reset: the line interpolation, a zero memory, and then a second
// frame that starts from that zero memory.
TEST(PixelAdaptiveMode, FirstFrameAfterEveryResetIsInterpolated) {
    const int w = 32, h = 10;
    std::mt19937 rng(vptest::TestSeed());
    const vptest::ResetFrames frames(w, h, rng);
    // The second frame starts from a zero memory: the same frame again is all woven.
    vptest::ExpectEveryResetRestarts(
        DI_MODE_PIXEL_ADAPTIVE, frames, vptest::HostResets(DI_MODE_PIXEL_ADAPTIVE, w, h),
        [&](CPelkDeinterlaceInspector& in, const char*) {
            EXPECT_NE(0, in.motionMemory()[2 * w + 5]) << "random frames move";
        },
        [&](CPelkDeinterlaceInspector& in, const char* reset) {
            ASSERT_NE(nullptr, in.motionMemory()) << reset;
            for (int i = 0; i < w * h; ++i) ASSERT_EQ(0, in.motionMemory()[i]) << reset << " memory byte " << i;
        });
}

// The frame counter wraps and the frame that brings it to one starts over.
TEST(PixelAdaptiveMode, CounterWraps) {
    StillStream still(32, 8);
    still.in.frameCountRef() = INT32_MAX - 1;
    still.Memory(2)[4] = 255;
    // Across the signed limit the stream goes on: the memory keeps decaying, 255 -> 32.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_EQ(INT32_MIN + 1, still.in.frameCount());
    EXPECT_EQ(32, still.Memory(2)[4]);
    EXPECT_TRUE(IsInterpolated(still.out, still.frame, 2, 4));
    // After 2^32 frames the count passes 0 (still the stream) and then 1: a first frame,
    // which leaves the memory as it was.
    still.in.frameCountRef() = -1;
    ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_EQ(0, still.in.frameCount());
    EXPECT_EQ(16, still.Memory(2)[4]);
    ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_EQ(1, still.in.frameCount());
    EXPECT_EQ(16, still.Memory(2)[4]) << "a first frame does not touch the memory";
}

// Copies are swapped so the previous copy holds the last source.
TEST(PixelAdaptiveMode, PreviousCopyHoldsTheLastSource) {
    const int w = 32, h = 6;
    std::mt19937 rng(vptest::TestSeed());
    Processor p = NewPixelProcessor(w, h);
    CPelkDeinterlaceInspector in(p.get());
    GuardedFrame frames[3] = {GuardedFrame(w, h, 2 * w + 10), GuardedFrame(w, h, -2 * w), GuardedFrame(w, h, 2 * w)};
    GuardedFrame out(w, h, 2 * w);
    for (GuardedFrame& f : frames) {
        f.FillRandom(rng);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(f.base(), out.base(), f.pitch(), 2 * w));
        // The copies keep their own pitch, 2 x width here, whatever the source pitch.
        for (int r = 0; r < h; ++r) {
            ASSERT_EQ(0, std::memcmp(in.prevFrame() + r * 2 * w, f.line(r), 2 * w)) << "line " << r;
        }
    }
}

std::vector<GuardedFrame> MakeClip(int w, int h, int frames, std::mt19937& rng) {
    return vptest::MakeClip(w, h, frames, rng, [&rng](const GuardedFrame& before, GuardedFrame& next, int i) {
        vptest::MakeNextFrame(before, next, vptest::kChanges[i % 5], rng);
    });
}

Stream RunStream(const std::vector<GuardedFrame>& clip, const StreamRun& how) {
    return vptest::RunModeStream(DI_MODE_PIXEL_ADAPTIVE, clip, how);
}

// Stream is the first frame interpolation then field copy and kernel.
TEST(PixelAdaptiveMode, FirstFrameInterpolatedThenFieldCopyAndKernel) {
    const int w = 48, h = 11;
    std::mt19937 rng(vptest::TestSeed());
    const std::vector<GuardedFrame> clip = MakeClip(w, h, 6, rng);
    const Stream actual = RunStream(clip, {});
    // The same stream built from the scalar kernels on plain buffers.
    std::vector<uint8_t> memory(w * h, 0), diff(h * (w + 32), 0), smooth(2 * w, 0x5A);
    const vp::PixelAdaptiveBuffers buffers{memory.data(), diff.data(), w + 32, smooth.data()};
    for (size_t i = 0; i < clip.size(); ++i) {
        GuardedFrame expected(w, h, 2 * w);
        if (i == 0) {
            vp::LineInterpolateKernel_Scalar(clip[0].base(), expected.base(), w, h, 2 * w, 2 * w);
        } else {
            GuardedFrame copy(w, h, 2 * w);
            vp::PixelAdaptiveKernel_Scalar(clip[i].base(), expected.base(), copy.base(), clip[i - 1].base(), w, h,
                                           2 * w, 2 * w, 2 * w, buffers);
        }
        std::vector<uint8_t> frame(expected.base(), expected.base() + 2 * w * h);
        EXPECT_EQ(frame, actual[i]) << "frame " << i;
    }
}

// The difference map's values and the smoothed rows are not cleared when they are made:
// every frame rewrites them before reading them, so whatever they hold between frames
// never shows in the output (only the memory and the map's margins start at zero).
TEST(PixelAdaptiveMode, DifferenceMapAndSmoothedRowsAreRewritten) {
    const int w = 48, h = 11;
    std::mt19937 rng(vptest::TestSeed());
    const std::vector<GuardedFrame> clip = MakeClip(w, h, 6, rng);
    const Stream reference = RunStream(clip, {});
    uint8_t fill = 0x0F;
    const auto scribble = [&fill](CPelkBaseVideoProcessor* p, size_t, const GuardedFrame&) {
        CPelkDeinterlaceInspector in(p);
        ASSERT_NE(nullptr, in.diffMap());
        fill = static_cast<uint8_t>(fill + 0x55);
        for (int r = 0; r < h; ++r) std::memset(in.diffMap() + r * in.diffStride() + vp::kDiffMargin, fill, w);
        std::memset(in.smoothRows(), fill ^ 0xFF, 2 * w);
    };
    vptest::ExpectRunsGive(reference, DI_MODE_PIXEL_ADAPTIVE, clip, {{0, false, false}, {0, false, true}}, scribble);
}

// Pitches changing mid stream in place and scalar give the same stream.
TEST(PixelAdaptiveMode, PitchChangesAndInPlaceGiveTheSameStream) {
    for (const auto& size : {std::pair<int, int>{64, 12}, {48, 9}, {720, 37}}) {
        std::mt19937 rng(vptest::TestSeed());
        const std::vector<GuardedFrame> clip = MakeClip(size.first, size.second, 6, rng);
        const Stream reference = RunStream(clip, {});
        vptest::ExpectRunsGive(reference, DI_MODE_PIXEL_ADAPTIVE, clip,
                               {{1, false, false}, {4, false, false}, {0, true, false}, {2, true, false},
                                {0, false, true}, {3, true, true}});
    }
}

// A destination that shares memory with the source other than in place (the same lines
// read bottom-up, lines a line or half a line apart, lines of an in-place frame that
// overlap) gives what separate frames give, at every level: the source is read whole
// before the destination is written. (The first frame is the line interpolation's, whose
// overlapping lines are its own matter; the history it starts is the source's.)
TEST(PixelAdaptiveMode, OverlappingSourceAndDestinationGiveWhatSeparateFramesGive) {
    const int w = 48, h = 11, n = 2 * w;
    std::mt19937 rng(vptest::TestSeed());
    const std::vector<GuardedFrame> clip = MakeClip(w, h, 5, rng);
    const Stream reference = RunStream(clip, {});
    struct Case {
        const char* name;
        int64_t srcAt;  // offsets into one buffer of h + 1 lines of n bytes
        int srcPitch;
        int64_t dstAt;
        int dstPitch;
    };
    const Case cases[] = {
        {"flipped", 0, n, int64_t{h - 1} * n, -n},
        {"a line down", 0, n, n, n},
        {"a line up", n, n, 0, n},
        {"half a line on", 0, n, w, n},
    };
    for (bool scalar : {false, true}) {
        const vptest::ScopedCpuMask mask(scalar ? 0u : ~0u);
        for (const Case& c : cases) {
            Processor p = NewPixelProcessor(w, h);
            GuardedBuffer memory(static_cast<size_t>(h + 1) * n, Placement::kAgainstEnd);
            for (size_t i = 0; i < clip.size(); ++i) {
                uint8_t* src = memory.data() + c.srcAt;
                uint8_t* dst = memory.data() + c.dstAt;
                for (int r = 0; r < h; ++r) std::memcpy(src + int64_t{r} * c.srcPitch, clip[i].line(r), n);
                ASSERT_EQ(DI_S_OK, p->ProcessFrame(src, dst, c.srcPitch, c.dstPitch));
                if (i == 0) continue;
                std::vector<uint8_t> out;
                for (int r = 0; r < h; ++r) {
                    const uint8_t* line = dst + int64_t{r} * c.dstPitch;
                    out.insert(out.end(), line, line + n);
                }
                EXPECT_EQ(reference[i], out) << c.name << " frame " << i << (scalar ? " scalar" : "");
            }
        }
    }
}

// Heights three and four decide nothing and odd heights end on the current line.
TEST(PixelAdaptiveMode, ShortHeightsDecideNothingOddHeightsKeepLastLine) {
    std::mt19937 rng(vptest::TestSeed());
    for (int h : {3, 4, 5, 7}) {
        const int w = 32;
        Processor p = NewPixelProcessor(w, h);
        GuardedFrame a(w, h, 2 * w), b(w, h, 2 * w), out(w, h, 2 * w);
        a.FillRandom(rng);
        b.FillRandom(rng);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
        for (int r = 0; r < h; ++r) {
            // Random frames move everywhere: only the lines the mode never decides are b's.
            const bool decided = r % 2 == 0 && r >= 2 && r <= h - 3;
            if (!decided) {
                EXPECT_EQ(0, std::memcmp(out.line(r), b.line(r), 2 * w)) << "height " << h << " line " << r;
            }
        }
        if (h <= 4) {
            EXPECT_EQ("", DescribeDifference(b, out)) << "height " << h;
        }
    }
}

// Unsupported sizes get the line interpolation and hold no frame copies.
TEST(PixelAdaptiveMode, UnsupportedSizesInterpolateAndHoldNoCopies) {
    std::mt19937 rng(vptest::TestSeed());
    vptest::ExpectLineInterpolationOnly(
        DI_MODE_PIXEL_ADAPTIVE, {{8, 16}, {24, 16}, {33, 9}, {1, 5}, {32, 2}, {32, 1}, {720, 2}, {1919, 4}}, rng);
}

// Missing buffers come back after free buffers or the frame is refused.
TEST(PixelAdaptiveMode, MissingBuffersComeBackOrTheFrameIsRefused) {
    const int w = 32, h = 8;
    std::mt19937 rng(vptest::TestSeed());
    GuardedFrame a(w, h, 2 * w), b(w, h, 2 * w);
    a.FillRandom(rng);
    vptest::MakeNextFrame(a, b, vptest::Change::kNoise, rng);
    // A fresh processor's stream is the reference.
    Processor fresh = NewPixelProcessor(w, h);
    GuardedFrame freshOut(w, h, 2 * w);
    fresh->ProcessFrame(a.base(), freshOut.base(), 2 * w, 2 * w);
    fresh->ProcessFrame(b.base(), freshOut.base(), 2 * w, 2 * w);

    // Each case: how many heap requests succeed during the first frame after FreeBuffers
    // (two frame copies, then the three motion buffers).
    for (int allowed : {0, 1, 2, 3, 4}) {
        Processor p = NewPixelProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame out(w, h, 2 * w);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
        p->FreeBuffers();
        const std::vector<uint8_t> before = out.Snapshot();
        {
            LimitHeap limit(allowed);
            EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w)) << allowed;
        }
        EXPECT_EQ("", DescribeChange(before, out)) << "a refused frame writes nothing; allowed " << allowed;
        EXPECT_EQ(0, in.frameCount());
        // The next frame finds the heap again and starts the stream afresh.
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
        EXPECT_EQ("", DescribeDifference(freshOut, out)) << allowed;
        EXPECT_EQ(2, in.frameCount());
    }
    // With the whole heap, FreeBuffers alone costs nothing: the buffers come back zeroed.
    Processor p = NewPixelProcessor(w, h);
    GuardedFrame out(w, h, 2 * w);
    p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w);
    p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w);
    p->FreeBuffers();
    EXPECT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
    EXPECT_EQ(DI_S_OK, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
    EXPECT_EQ("", DescribeDifference(freshOut, out));
}

// Refused frame copy leaves the stream where it was.
TEST(PixelAdaptiveMode, RefusedFrameCopyLeavesTheStream) {
    const int w = 32, h = 8;
    std::mt19937 rng(vptest::TestSeed());
    GuardedFrame a(w, h, 2 * w);
    a.FillRandom(rng);
    for (int allowed : {0, 1}) {
        Processor p = NewPixelProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame out(w, h, 2 * w);
        const std::vector<uint8_t> before = out.Snapshot();
        {
            LimitHeap limit(allowed);
            EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
        }
        EXPECT_EQ("", DescribeChange(before, out));
        EXPECT_EQ(0, in.frameCount());
        EXPECT_EQ(nullptr, in.workFrame());
        EXPECT_EQ(allowed == 1, in.prevFrame() != nullptr) << "what was granted is kept for the retry";
        // The retry allocates what is missing and runs the stream from its first frame.
        GuardedFrame expected(w, h, 2 * w);
        vp::LineInterpolateKernel_Scalar(a.base(), expected.base(), w, h, 2 * w, 2 * w);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
        EXPECT_EQ("", DescribeDifference(expected, out));
        EXPECT_EQ(1, in.frameCount());
    }
}

}  // namespace
