// The copy, line-interpolation and blend kernels: SIMD against scalar twin over sizes,
// pitches, contents and in place; exact coverage; and the outputs stated for them.
#include <gtest/gtest.h>

#include <vector>

#include "common/cpu.h"
#include "cpu_mask.h"
#include "guarded_frame.h"
#include "kernel_check.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"

namespace {

using namespace vptest;

struct KernelPair {
    const char* name;
    FrameKernel scalar;
    FrameKernel simd;
};

#if defined(VP_HAVE_SIMD)
#define VP_SIMD(fn) fn##_Sse2
#else
#define VP_SIMD(fn) nullptr
#endif

const KernelPair kKernels[] = {
    {"FrameCopy", vp::FrameCopyKernel_Scalar, VP_SIMD(vp::FrameCopyKernel)},
    {"LineInterpolate", vp::LineInterpolateKernel_Scalar, VP_SIMD(vp::LineInterpolateKernel)},
    {"Blend", vp::BlendKernel_Scalar, VP_SIMD(vp::BlendKernel)},
};

class IntraKernelTwins : public ::testing::TestWithParam<KernelPair> {};

const PitchKind kPitchPairs[][2] = {
    {PitchKind::kExact, PitchKind::kExact},
    {PitchKind::kPadded, PitchKind::kOddPadded},
    {PitchKind::kNegative, PitchKind::kNegativePadded},
    {PitchKind::kOddPadded, PitchKind::kNegative},
};
const Content kContents[] = {Content::kRandom, Content::kZero,     Content::kFull,
                             Content::kZeroOne, Content::kNearFull, Content::kSmoothRamp};

TEST_P(IntraKernelTwins, AgreeOnSmallFramesEveryPitchAndInPlace) {
    const KernelPair k = GetParam();
    if (k.simd == nullptr) GTEST_SKIP() << "built without SIMD kernels";
    std::mt19937 rng(TestSeed());
    int failures = 0;
    int run = 0;
    for (int w = 1; w <= 100 && failures < 3; ++w) {
        for (int h = 1; h <= 20 && failures < 3; ++h) {
            for (const auto& pitches : kPitchPairs) {
                const Geometry g{w, h, pitches[0], pitches[1]};
                const Content content = kContents[run % 6];
                const Placement placement = (run & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                ++run;
                const std::string diff = CompareKernels(k.scalar, k.simd, g, false, placement, content, rng);
                if (!diff.empty()) {
                    ADD_FAILURE() << k.name << " " << diff;
                    ++failures;
                }
            }
            const Geometry same{w, h, PitchKind::kPadded, PitchKind::kPadded};
            const std::string diff =
                CompareKernels(k.scalar, k.simd, same, true, Placement::kAgainstEnd, Content::kRandom, rng);
            if (!diff.empty()) {
                ADD_FAILURE() << k.name << " " << diff;
                ++failures;
            }
        }
    }
}

TEST_P(IntraKernelTwins, AgreeOnVideoSizes) {
    const KernelPair k = GetParam();
    if (k.simd == nullptr) GTEST_SKIP() << "built without SIMD kernels";
    std::mt19937 rng(TestSeed() + 1);
    const int sizes[][2] = {{720, 576}, {1920, 1080}, {720, 575}, {1920, 1}, {1, 1080}, {100, 576}, {721, 17}};
    for (const auto& s : sizes) {
        // Against the start, a padded or exact pitch that is a multiple of 16 leaves every
        // line 16-byte aligned, which large frames write with streaming stores.
        for (const Placement placement : {Placement::kAgainstEnd, Placement::kAgainstStart}) {
            for (const auto& pitches : kPitchPairs) {
                const Geometry g{s[0], s[1], pitches[0], pitches[1]};
                EXPECT_EQ("", CompareKernels(k.scalar, k.simd, g, false, placement, Content::kRandom, rng)) << k.name;
            }
        }
        const Geometry aligned{s[0], s[1], PitchKind::kPadded, PitchKind::kPadded};
        EXPECT_EQ("", CompareKernels(k.scalar, k.simd, aligned, true, Placement::kAgainstStart, Content::kRandom, rng))
            << k.name;
        const Geometry same{s[0], s[1], PitchKind::kNegativePadded, PitchKind::kNegativePadded};
        EXPECT_EQ("", CompareKernels(k.scalar, k.simd, same, true, Placement::kAgainstStart, Content::kRandom, rng))
            << k.name;
    }
}

TEST_P(IntraKernelTwins, WriteExactlyEveryLineOfTheFrame) {
    const KernelPair k = GetParam();
    std::mt19937 rng(TestSeed() + 2);
    for (FrameKernel fn : {k.scalar, k.simd}) {
        if (fn == nullptr) continue;
        for (int w = 1; w <= 40; ++w) {
            for (int h = 1; h <= 12; ++h) ASSERT_EQ("", CheckCoverage(fn, w, h, rng)) << k.name;
        }
        ASSERT_EQ("", CheckCoverage(fn, 720, 575, rng)) << k.name;
    }
}

TEST_P(IntraKernelTwins, NonPositiveSizesWriteNothing) {
    const KernelPair k = GetParam();
    std::mt19937 rng(TestSeed() + 3);
    GuardedFrame src(16, 4, 32), dst(16, 4, 32);
    src.FillRandom(rng);
    const std::vector<uint8_t> before = dst.Snapshot();
    for (FrameKernel fn : {k.scalar, k.simd}) {
        if (fn == nullptr) continue;
        const int sizes[][2] = {{0, 4}, {16, 0}, {-16, 4}, {16, -4}, {0, 0}};
        for (const auto& s : sizes) fn(src.base(), dst.base(), s[0], s[1], 32, 32);
        EXPECT_EQ("", DescribeChange(before, dst)) << k.name;
    }
}

TEST_P(IntraKernelTwins, UniformFrameGivesTheSameLineEverywhere) {
    const KernelPair k = GetParam();
    std::mt19937 rng(TestSeed() + 4);
    for (int h : {1, 2, 3, 4, 9}) {
        GuardedFrame src(24, h, 48), dst(24, h, 64);
        std::vector<uint8_t> row(48);
        for (auto& b : row) b = static_cast<uint8_t>(rng());
        src.FillLines(row);
        for (FrameKernel fn : {k.scalar, k.simd}) {
            if (fn == nullptr) continue;
            fn(src.base(), dst.base(), 24, h, 48, 64);
            for (int r = 0; r < h; ++r) {
                EXPECT_EQ(0, memcmp(dst.line(r), row.data(), row.size())) << k.name << " height " << h << " line " << r;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, IntraKernelTwins, ::testing::ValuesIn(kKernels),
                         [](const ::testing::TestParamInfo<KernelPair>& info) { return info.param.name; });

// Frames of 8 pixels (16 bytes) whose line r holds the bytes given for it.
std::vector<std::vector<uint8_t>> RunOnLines(FrameKernel fn, const std::vector<uint8_t>& lineValues, bool inPlace) {
    const int h = static_cast<int>(lineValues.size());
    GuardedFrame src(8, h, 16), dst(8, h, 16);
    for (int r = 0; r < h; ++r) memset(src.line(r), lineValues[r], 16);
    GuardedFrame& out = inPlace ? src : dst;
    fn(src.base(), out.base(), 8, h, 16, 16);
    std::vector<std::vector<uint8_t>> lines;
    for (int r = 0; r < h; ++r) lines.emplace_back(out.line(r), out.line(r) + 16);
    return lines;
}

std::vector<uint8_t> FirstBytes(const std::vector<std::vector<uint8_t>>& lines) {
    std::vector<uint8_t> v;
    for (const auto& l : lines) {
        for (uint8_t b : l) EXPECT_EQ(l[0], b) << "a line of equal bytes must stay equal";
        v.push_back(l[0]);
    }
    return v;
}

struct LineCase {
    const char* what;
    std::vector<uint8_t> source;  // one value per line
    std::vector<uint8_t> lineInterpolated;
    std::vector<uint8_t> blended;
};

TEST(IntraKernelOutputs, StatedLineValues) {
    const LineCase cases[] = {
        {"one line", {7}, {7}, {7}},
        {"height 2 is copied", {10, 20}, {10, 20}, {10, 20}},
        {"height 3 is copied", {10, 20, 31}, {10, 20, 31}, {10, 20, 31}},
        {"height 4", {10, 99, 21, 40}, {10, 16, 21, 40}, {10, 58, 46, 40}},
        // The nested average rounds up twice: above 10, below 13, centre 11 give 12.
        {"nested average", {10, 11, 13, 0}, {10, 12, 13, 0}, {10, 12, 10, 0}},
        {"height 5: last odd line woven, last line copied", {0, 50, 100, 150, 200}, {0, 50, 100, 150, 200},
         {0, 50, 100, 150, 200}},
        {"height 6", {0, 9, 100, 7, 200, 250}, {0, 50, 100, 150, 200, 250}, {0, 30, 54, 79, 165, 250}},
    };
    for (const LineCase& c : cases) {
        for (FrameKernel fn : {vp::LineInterpolateKernel_Scalar, vptest::BestKernelTable().lineInterpolate}) {
            EXPECT_EQ(c.lineInterpolated, FirstBytes(RunOnLines(fn, c.source, false))) << c.what;
            EXPECT_EQ(c.lineInterpolated, FirstBytes(RunOnLines(fn, c.source, true))) << c.what << " in place";
        }
        for (FrameKernel fn : {vp::BlendKernel_Scalar, vptest::BestKernelTable().blend}) {
            EXPECT_EQ(c.blended, FirstBytes(RunOnLines(fn, c.source, false))) << c.what;
        }
    }
}

TEST(IntraKernelOutputs, BlendInPlaceSeesTheBlendedLineAbove) {
    // Lines 0..5 = 0, 100, 200, 40, 0, 60. Separately: line 3 = avg(avg(200, 0), 40) = 70.
    // In place, line 3 uses the already blended line 2 = avg(avg(100, 40), 200) = 135:
    // avg(avg(135, 0), 40) = avg(68, 40) = 54. Line 4 keeps the source's centre and below.
    const std::vector<uint8_t> source = {0, 100, 200, 40, 0, 60};
    for (FrameKernel fn : {vp::BlendKernel_Scalar, vptest::BestKernelTable().blend}) {
        const std::vector<uint8_t> apart = FirstBytes(RunOnLines(fn, source, false));
        const std::vector<uint8_t> inPlace = FirstBytes(RunOnLines(fn, source, true));
        EXPECT_EQ(70, apart[3]);
        EXPECT_EQ(54, inPlace[3]);
        EXPECT_EQ(apart[4], inPlace[4]);
        EXPECT_EQ(apart[1], inPlace[1]);
        EXPECT_EQ(apart[2], inPlace[2]);
    }
}

TEST(IntraKernelOutputs, BlendCoversWidthsBelowSixteenPixels) {
    // Width 5: 10 bytes per line, all of them blended by the per-byte rule.
    GuardedFrame src(5, 4, 10), dst(5, 4, 10);
    for (int r = 0; r < 4; ++r) memset(src.line(r), r == 1 ? 11 : (r == 0 ? 10 : 13), 10);
    vptest::BestKernelTable().blend(src.base(), dst.base(), 5, 4, 10, 10);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(12, dst.line(1)[x]) << "byte " << x;
}

}  // namespace
