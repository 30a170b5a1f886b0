// SPDX-License-Identifier: MIT
// The copy, line-interpolation and blend kernels of every level: the bytes each writes,
// what they do with empty sizes and uniform frames, in place, and the outputs stated for
// them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cpu_mask.h"
#include "guarded_frame.h"
#include "kernel_check.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"

namespace {

using namespace vptest;

// The kernels of one intra entry at every level this processor has, by entry name.
struct IntraEntry {
    const char* name;
    vp::KernelFn vp::KernelTable::*entry;
};

const IntraEntry kEntries[] = {
    {"FrameCopy", &vp::KernelTable::frameCopy},
    {"LineInterpolate", &vp::KernelTable::lineInterpolate},
    {"Blend", &vp::KernelTable::blend},
};

void PrintTo(const IntraEntry& e, std::ostream* os) { *os << e.name; }

class IntraKernels : public ::testing::TestWithParam<IntraEntry> {};

// Write exactly every line of the frame.
TEST_P(IntraKernels, WritesExactlyEveryLine) {
    std::mt19937 rng(TestSeed());
    for (const auto& k : KernelsOf(GetParam().entry)) {
        for (int w = 1; w <= 40; ++w) {
            for (int h = 1; h <= 12; ++h) ASSERT_EQ("", CheckCoverage(k.fn, w, h, rng)) << k.level;
        }
        ASSERT_EQ("", CheckCoverage(k.fn, 720, 575, rng)) << k.level;
    }
}

TEST_P(IntraKernels, NonPositiveSizesWriteNothing) {
    std::mt19937 rng(TestSeed());
    GuardedFrame src(16, 4, 32), dst(16, 4, 32);
    src.FillRandom(rng);
    const std::vector<uint8_t> before = dst.Snapshot();
    for (const auto& k : KernelsOf(GetParam().entry)) {
        const int sizes[][2] = {{0, 4}, {16, 0}, {-16, 4}, {16, -4}, {0, 0}};
        for (const auto& s : sizes) k.fn(src.base(), dst.base(), s[0], s[1], 32, 32);
        EXPECT_EQ("", DescribeChange(before, dst)) << k.level;
    }
}

// Uniform frame gives the same line everywhere.
TEST_P(IntraKernels, UniformFrameGivesUniformLines) {
    std::mt19937 rng(TestSeed());
    for (int h : {1, 2, 3, 4, 9}) {
        GuardedFrame src(24, h, 48), dst(24, h, 64);
        std::vector<uint8_t> row(48);
        for (auto& b : row) b = static_cast<uint8_t>(rng());
        src.FillLines(row);
        for (const auto& k : KernelsOf(GetParam().entry)) {
            k.fn(src.base(), dst.base(), 24, h, 48, 64);
            for (int r = 0; r < h; ++r) {
                EXPECT_EQ(0, memcmp(dst.line(r), row.data(), row.size())) << k.level << " height " << h << " line " << r;
            }
        }
    }
}

// Source and destination the same frame give the bytes of two frames: every line the
// kernel leaves alone keeps the source's bytes in both.
TEST_P(IntraKernels, InPlaceGivesTheBytesOfTwoFrames) {
    std::mt19937 rng(TestSeed());
    // Every small size, and lines long enough to be taken in several pieces.
    std::vector<std::pair<int, int>> sizes;
    for (int w = 1; w <= 40; ++w) {
        for (int h = 2; h <= 12; ++h) sizes.emplace_back(w, h);
    }
    for (const int w : {2047, 2048, 2049, 4100}) sizes.emplace_back(w, 7);
    for (const auto& k : KernelsOf(GetParam().entry)) {
        int failures = 0;
        for (size_t i = 0; i < sizes.size() && failures < 3; ++i) {
            const int w = sizes[i].first, h = sizes[i].second;
            for (const PitchKind kind : {PitchKind::kExact, PitchKind::kOddPadded, PitchKind::kNegativePadded}) {
                const int pitch = MakePitch(w, kind);
                GuardedFrame src(w, h, pitch), apart(w, h, pitch), same(w, h, pitch);
                FillContent(src, Content::kRandom, rng);
                apart.CopyFrom(src);
                same.CopyFrom(src);
                k.fn(src.base(), apart.base(), w, h, pitch, pitch);
                k.fn(same.base(), same.base(), w, h, pitch, pitch);
                const std::string diff = DescribeDifference(apart, same);
                if (!diff.empty()) ++failures;
                EXPECT_EQ("", diff) << k.level << " " << w << "x" << h << " pitch " << PitchKindName(kind);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, IntraKernels, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<IntraEntry>& info) { return info.param.name; });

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

TEST(IntraKernelOutputs, LineInterpolationAndBlendGiveTheStatedLines) {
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
        for (const auto& k : KernelsOf(&vp::KernelTable::lineInterpolate)) {
            const FrameKernel fn = k.fn;
            EXPECT_EQ(c.lineInterpolated, FirstBytes(RunOnLines(fn, c.source, false))) << k.level << " " << c.what;
            EXPECT_EQ(c.lineInterpolated, FirstBytes(RunOnLines(fn, c.source, true)))
                << k.level << " " << c.what << " in place";
        }
        for (const auto& k : KernelsOf(&vp::KernelTable::blend)) {
            const FrameKernel fn = k.fn;
            EXPECT_EQ(c.blended, FirstBytes(RunOnLines(fn, c.source, false))) << k.level << " " << c.what;
            EXPECT_EQ(c.blended, FirstBytes(RunOnLines(fn, c.source, true))) << k.level << " " << c.what << " in place";
        }
    }
}

// Blend covers widths below sixteen pixels.
TEST(IntraKernelOutputs, BlendCoversWidthsBelowSixteen) {
    // Width 5: 10 bytes per line, all of them blended by the per-byte rule.
    GuardedFrame src(5, 4, 10);
    for (int r = 0; r < 4; ++r) memset(src.line(r), r == 1 ? 11 : (r == 0 ? 10 : 13), 10);
    for (const auto& k : KernelsOf(&vp::KernelTable::blend)) {
        GuardedFrame dst(5, 4, 10);
        k.fn(src.base(), dst.base(), 5, 4, 10, 10);
        for (int x = 0; x < 10; ++x) EXPECT_EQ(12, dst.line(1)[x]) << k.level << " byte " << x;
    }
}

}  // namespace
