// SPDX-License-Identifier: MIT
// The block-motion adaptive mode through the processor: the first frame and then the
// kernel, every reset, unsupported sizes, refused allocations and the history in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "block_content.h"
#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/two_frame/block_adaptive.h"
#include "mode_harness.h"
#include "processor_access.h"

namespace {

using vptest::CompareHistory;
using vptest::DescribeChange;
using vptest::DescribeDifference;
using vptest::GuardedFrame;
using vptest::MoveBy;
using vptest::RandomBytes;

constexpr int kUnit = 16;  // bytes per unit

// Lines r of two frames hold the same first 2 x width bytes.
bool SameLine(const uint8_t* a, const uint8_t* b, int width) { return std::memcmp(a, b, 2 * width) == 0; }

using vptest::ExpectRunsGive;
using vptest::Lines;
using vptest::Processor;
using vptest::Stream;

Processor NewBlockProcessor(int w, int h) { return vptest::NewModeProcessor(DI_MODE_BLOCK_ADAPTIVE, w, h); }

// The next frame of a clip: per unit and line, the same bytes, a little noise or new ones.
void NextFrame(const GuardedFrame& before, GuardedFrame& next, std::mt19937& rng) {
    for (int r = 0; r < before.height(); ++r) {
        for (int64_t u = 0; u < before.lineBytes(); u += kUnit) {
            const uint8_t* b = before.line(r) + u;
            uint8_t* d = next.line(r) + u;
            switch (rng() % 4) {
                case 0: RandomBytes(d, kUnit, rng); break;
                case 1: MoveBy(b, d, kUnit, static_cast<int>(rng() % 40), rng); break;
                default: std::memcpy(d, b, kUnit); break;
            }
        }
    }
}

std::vector<GuardedFrame> MakeClip(int w, int h, int frames, std::mt19937& rng) {
    return vptest::MakeClip(w, h, frames, rng, [&rng](const GuardedFrame& before, GuardedFrame& next, int) {
        NextFrame(before, next, rng);
    });
}

// The clip's output from the scalar kernels on plain buffers: the line interpolation,
// then the kernel against a history the kernel itself keeps.
Stream ReferenceStream(const std::vector<GuardedFrame>& clip) {
    const int w = clip[0].width(), h = clip[0].height();
    std::vector<uint8_t> history(static_cast<size_t>(2 * w) * h);
    Stream outputs;
    for (size_t i = 0; i < clip.size(); ++i) {
        GuardedFrame expected(w, h, 2 * w);
        if (i == 0) {
            vp::LineInterpolateKernel_Scalar(clip[0].base(), expected.base(), w, h, 2 * w, 2 * w);
            for (int r = 0; r < h / 2; ++r) {
                std::memcpy(&history[static_cast<size_t>(r) * 2 * w], clip[0].line(2 * r + 1), 2 * w);
            }
        } else {
            vp::BlockAdaptiveKernel_Scalar(expected.base(), history.data(), clip[i].base(), w, h, 2 * w, 2 * w, 2 * w);
        }
        outputs.push_back(Lines(expected));
    }
    return outputs;
}

// After every frame through the processor the history holds that frame's source as it
// came in, at the copy's own pitch, whatever the source pitch and also in place.
void CheckHistory(CPelkBaseVideoProcessor* p, size_t i, const GuardedFrame& source) {
    CPelkDeinterlaceInspector in(p);
    EXPECT_EQ(static_cast<int32_t>(i + 1), in.frameCount());
    EXPECT_EQ("", CompareHistory(in.prevFrame(), 2 * source.width(), source)) << "frame " << i;
}

// Stream is the first frame interpolation then the kernel.
TEST(BlockAdaptiveMode, FirstFrameInterpolatedThenTheKernel) {
    for (const auto& size : {std::pair<int, int>{64, 16}, {40, 13}, {720, 38}}) {
        std::mt19937 rng(vptest::TestSeed());
        const std::vector<GuardedFrame> clip = MakeClip(size.first, size.second, 6, rng);
        const Stream reference = ReferenceStream(clip);
        // The clip moves: the kernel's output is not just the source woven.
        int rebuilt = 0;
        for (size_t i = 1; i < clip.size(); ++i) rebuilt += reference[i] != Lines(clip[i]);
        ASSERT_GT(rebuilt, 0);
        ExpectRunsGive(reference, DI_MODE_BLOCK_ADAPTIVE, clip,
                       {{0, false, false}, {1, false, false}, {4, false, false}, {0, true, false}, {2, true, false},
                        {0, false, true}, {3, true, true}},
                       CheckHistory);
    }
}

// First frame after every reset is line interpolated.
TEST(BlockAdaptiveMode, FirstFrameAfterEveryResetIsInterpolated) {
    const int w = 32, h = 10;
    std::mt19937 rng(vptest::TestSeed());
    const vptest::ResetFrames frames(w, h, rng);
    std::vector<vptest::HostReset> resets = vptest::HostResets(DI_MODE_BLOCK_ADAPTIVE, w, h);
    resets.push_back(
        // 2^32 frames later the count wraps: the frame that brings it back to 1 starts over.
        {"frame counter wrapping",
         [&](CPelkBaseVideoProcessor* p) {
             CPelkDeinterlaceInspector(p).frameCountRef() = -1;
             GuardedFrame scratch(w, h, 2 * w);
             p->ProcessFrame(frames.a.base(), scratch.base(), 2 * w, 2 * w);
             EXPECT_EQ(0, CPelkDeinterlaceInspector(p).frameCount());
         }});
    // After the reset the history is the first frame itself; the same frame again then has
    // every block still, so every line is b's own (the height leaves one kept tail line).
    vptest::ExpectEveryResetRestarts(
        DI_MODE_BLOCK_ADAPTIVE, frames, resets, nullptr, [&](CPelkDeinterlaceInspector& in, const char* reset) {
            EXPECT_EQ("", CompareHistory(in.prevFrame(), 2 * w, frames.b)) << reset;
        });
}

// Unsupported sizes get the line interpolation and hold no history.
TEST(BlockAdaptiveMode, UnsupportedSizesInterpolateAndHoldNoHistory) {
    std::mt19937 rng(vptest::TestSeed());
    vptest::ExpectLineInterpolationOnly(DI_MODE_BLOCK_ADAPTIVE,
                                        {{12, 16}, {20, 9}, {33, 10}, {1, 8}, {8, 7}, {16, 1}, {720, 6}, {1919, 8}, {4, 4}},
                                        rng);
}

TEST(BlockAdaptiveMode, SizesWithoutAFrameWriteNothing) {
    struct Case {
        int width, height;
        int32_t result;
    };
    // Empty frames have nothing to produce; a frame over 2^31 - 1 bytes cannot be kept.
    const Case cases[] = {{0, 16, DI_S_OK},       {16, 0, DI_S_OK},
                          {-8, 16, DI_S_OK},      {16, -10, DI_S_OK},
                          {0, 0, DI_S_OK},        {65536, 32768, DI_E_POINTER},
                          {32768, 65536, DI_E_POINTER}};
    for (const Case& c : cases) {
        Processor p = NewBlockProcessor(c.width, c.height);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame src(8, 8, 16), out(8, 8, 16);
        const std::vector<uint8_t> before = out.Snapshot();
        EXPECT_EQ(c.result, p->ProcessFrame(src.base(), out.base(), 16, 16)) << c.width << "x" << c.height;
        EXPECT_EQ("", DescribeChange(before, out)) << c.width << "x" << c.height;
        EXPECT_EQ(0, in.frameCount());
        EXPECT_EQ(nullptr, in.prevFrame());
    }
}

// Refused history leaves the frame and the count alone.
TEST(BlockAdaptiveMode, RefusedHistoryLeavesFrameAndCount) {
    const int w = 32, h = 12;
    std::mt19937 rng(vptest::TestSeed());
    GuardedFrame a(w, h, 2 * w), b(w, h, 2 * w), expected(w, h, 2 * w);
    a.FillRandom(rng);
    b.FillRandom(rng);
    vp::LineInterpolateKernel_Scalar(b.base(), expected.base(), w, h, 2 * w, 2 * w);
    // On the first frame after the mode is set, and in the middle of a stream after the
    // host released the buffers.
    for (bool midStream : {false, true}) {
        Processor p = NewBlockProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame out(w, h, 2 * w);
        if (midStream) {
            ASSERT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
            ASSERT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
            p->FreeBuffers();
        }
        const std::vector<uint8_t> before = out.Snapshot();
        {
            vptest::LimitHeap limit(0);
            EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
        }
        EXPECT_EQ("", DescribeChange(before, out)) << "a refused frame writes nothing";
        EXPECT_EQ(0, in.frameCount());
        EXPECT_EQ(nullptr, in.prevFrame());
        // The next frame finds the heap again and is a first frame.
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
        EXPECT_EQ("", DescribeDifference(expected, out));
        EXPECT_EQ(1, in.frameCount());
        EXPECT_EQ("", CompareHistory(in.prevFrame(), 2 * w, b));
    }
}

// In place history is the source not the output.
TEST(BlockAdaptiveMode, InPlaceHistoryIsTheSource) {
    // Random frames move everywhere, so in place the odd lines are overwritten with
    // averages; the next frame must still be compared with the source as it came in.
    const int w = 48, h = 16;
    std::mt19937 rng(vptest::TestSeed());
    GuardedFrame a(w, h, 2 * w), b(w, h, 2 * w);
    a.FillRandom(rng);
    b.FillRandom(rng);
    Processor p = NewBlockProcessor(w, h);
    CPelkDeinterlaceInspector in(p.get());
    GuardedFrame frame(w, h, 2 * w);
    frame.CopyFrom(a);
    ASSERT_EQ(DI_S_OK, p->ProcessFrame(frame.base(), frame.base(), 2 * w, 2 * w));
    frame.CopyFrom(b);
    ASSERT_EQ(DI_S_OK, p->ProcessFrame(frame.base(), frame.base(), 2 * w, 2 * w));
    ASSERT_FALSE(SameLine(frame.line(1), b.line(1), w)) << "the output differs from the source";
    EXPECT_EQ("", CompareHistory(in.prevFrame(), 2 * w, b));
    // b once more: against the source history every block is still and b comes back whole.
    frame.CopyFrom(b);
    ASSERT_EQ(DI_S_OK, p->ProcessFrame(frame.base(), frame.base(), 2 * w, 2 * w));
    EXPECT_EQ("", DescribeDifference(b, frame));
}

}  // namespace
