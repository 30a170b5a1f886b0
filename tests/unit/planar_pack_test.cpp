// SPDX-License-Identifier: MIT
// The planar mode's split and packing kernels, every kernel of the table: the exact bytes
// each writes, and the outputs stated for them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cpu_mask.h"
#include "guarded_frame.h"
#include "kernel_check.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/split_packed_frame.h"
#include "planar_content.h"

namespace {

using namespace vptest;

// Packed line r with every byte a function of its place, so that any byte moved to the
// wrong plane position shows.
void FillNumbered(GuardedFrame& f) {
    for (int r = 0; r < f.height(); ++r) {
        for (int64_t b = 0; b < f.lineBytes(); ++b) f.line(r)[b] = static_cast<uint8_t>(b * 7 + r * 31 + (b >> 8));
    }
}

// Planes hold each pixels bytes and the tail the last two lines, for a frame the right way
// up or upside down (a negative pitch), split whole or in two spans.
TEST(SplitPackedFrame, PlanesHoldEachPixelAndTailTheLastLines) {
    const int w = 48;
    for (const auto& k : KernelsOf(&vp::KernelTable::split)) {
        for (const int h : {2, 5, 8, 9}) {
            for (const PitchKind pk : {PitchKind::kOddPadded, PitchKind::kNegativePadded}) {
                for (const int spans : {1, 2}) {
                    const std::string where = std::string(k.level) + " height " + std::to_string(h) + " pitch " +
                                              PitchKindName(pk) + " spans " + std::to_string(spans);
                    // The padding bytes of each line differ from everything the split must copy.
                    GuardedFrame src(w, h, MakePitch(w, pk), Placement::kAgainstEnd, 0xEE);
                    FillNumbered(src);
                    PlaneBuffers planes(w, h, Placement::kAgainstEnd);
                    const int middle = spans == 1 ? h : h / 2 + 1;
                    const std::vector<uint8_t> before = planes.y.Bytes();
                    k.fn(src.base(), planes.y.data(), planes.u.data(), planes.v.data(), w, h, src.pitch(),
                         vp::LineSpan{0, middle});
                    if (middle < h) {
                        // A span writes the rows of its own lines and nothing else.
                        ASSERT_EQ(0, memcmp(planes.y.data() + middle * w, before.data() + middle * w,
                                            static_cast<size_t>(h - middle) * w))
                            << where << ": the first span wrote rows after it";
                        k.fn(src.base(), planes.y.data(), planes.u.data(), planes.v.data(), w, h, src.pitch(),
                             vp::LineSpan{middle, h});
                    }
                    for (int r = 0; r < h; ++r) {
                        const uint8_t* line = src.line(r);
                        for (int c = 0; c < w / 2; ++c) {
                            ASSERT_EQ(line[4 * c], planes.y.data()[r * w + 2 * c]) << where << " row " << r;
                            ASSERT_EQ(line[4 * c + 1], planes.u.data()[r * w / 2 + c]) << where << " row " << r;
                            ASSERT_EQ(line[4 * c + 2], planes.y.data()[r * w + 2 * c + 1]) << where << " row " << r;
                            ASSERT_EQ(line[4 * c + 3], planes.v.data()[r * w / 2 + c]) << where << " row " << r;
                        }
                    }
                    const uint8_t* tail = planes.v.data() + vp::PlaneTailOffset(w, h);
                    EXPECT_EQ(0, memcmp(tail, src.line(h - 2), 2 * w)) << where << ": first tail line";
                    EXPECT_EQ(0, memcmp(tail + 2 * w, src.line(h - 1), 2 * w)) << where << ": second tail line";
                }
            }
        }
    }
}

// ---- Packing ----


// Splitting a frame and packing every row again gives the frame back.
TEST(PackPlanarLine, UndoesTheSplit) {
    std::mt19937 rng(TestSeed());
    for (const auto& k : KernelsOf(&vp::KernelTable::packLine)) {
        for (int w : {32, 48, 720}) {
            const int h = 5;
            GuardedFrame src(w, h, MakePitch(w, PitchKind::kPadded)), dst(w, h, MakePitch(w, PitchKind::kNegative));
            src.FillRandom(rng);
            PlaneBuffers planes(w, h, Placement::kAgainstEnd);
            vp::SplitPackedFrame_Scalar(src.base(), planes.y.data(), planes.u.data(), planes.v.data(), w, h, src.pitch(),
                                        vp::kWholeFrame);
            for (int r = 0; r < h; ++r) {
                k.fn(dst.line(r), planes.y.data() + r * w, planes.u.data() + r * w / 2, planes.v.data() + r * w / 2,
                     w / 2);
                ASSERT_EQ(0, memcmp(src.line(r), dst.line(r), 2 * w)) << k.level << " width " << w << " line " << r;
            }
        }
    }
}

// Which bytes of the destination the packing writes, found from two runs into frames
// prefilled with 0x00 and with 0xFF.
std::vector<bool> WrittenBytes(vp::PackPlanarFrameFn fn, const PackInputs& in, int width, int pitch) {
    GuardedFrame zeros(width, in.h, pitch, Placement::kAgainstEnd, 0x00);
    GuardedFrame ones(width, in.h, pitch, Placement::kAgainstEnd, 0xFF);
    in.Pack(fn, zeros);
    in.Pack(fn, ones);
    const std::vector<uint8_t> a = zeros.Snapshot(), b = ones.Snapshot();
    std::vector<bool> written(a.size());
    for (size_t i = 0; i < a.size(); ++i) written[i] = a[i] != 0x00 || b[i] != 0xFF;
    return written;
}

// Writes exactly the lines of its row plan.
TEST(PackPlanarFrame, WritesExactlyTheLinesOfItsPlan) {
    std::mt19937 rng(TestSeed());
    for (const auto& k : KernelsOf(&vp::KernelTable::pack)) {
        for (int w : {32, 48, 64}) {
            for (int h = 4; h <= 11; ++h) {
                PackInputs in(w / 2, h, Placement::kAgainstEnd);
                in.Fill(VContent::kRandom, rng);
                const int pitch = MakePitch(w, PitchKind::kPadded);
                const std::vector<bool> written = WrittenBytes(k.fn, in, w, pitch);
                // Lines 0 .. 2 x (h / 2) - 3 from planes and the last two; for an odd height
                // line h - 3 lies between them and is left alone.
                for (size_t i = 0; i < written.size(); ++i) {
                    const int64_t line = static_cast<int64_t>(i) / pitch, byte = static_cast<int64_t>(i) % pitch;
                    const bool planned = byte < 2 * w && (line < ResultRows(h) || line >= h - 2);
                    ASSERT_EQ(planned, written[i]) << k.level << " " << w << "x" << h << " line " << line << " byte "
                                                   << byte;
                }
            }
        }
    }
}

// Even lines are the current frame and the last two its tail lines.
TEST(PackPlanarFrame, EvenAndTailLinesAreTheCurrentFrame) {
    std::mt19937 rng(TestSeed());
    for (const auto& k : KernelsOf(&vp::KernelTable::pack)) {
        for (int h : {4, 5, 6, 7, 9, 10}) {
            const int w = 48;
            PackInputs in(w / 2, h, Placement::kAgainstStart);
            in.Fill(VContent::kRandom, rng);
            GuardedFrame dst(w, h, MakePitch(w, PitchKind::kOddPadded));
            in.Pack(k.fn, dst);
            for (int64_t r = 0; r < ResultRows(h); ++r) {
                const uint8_t* line = dst.line(static_cast<int>(r));
                for (int64_t c = 0; c < in.e; ++c) {
                    ASSERT_EQ(in.luma.data()[r * w + 2 * c], line[4 * c]) << k.level << " line " << r;
                    ASSERT_EQ(in.chroma.data()[r * in.e + c], line[4 * c + 1]) << k.level << " line " << r;
                    ASSERT_EQ(in.luma.data()[r * w + 2 * c + 1], line[4 * c + 2]) << k.level << " line " << r;
                    if (r % 2 == 0) {
                        ASSERT_EQ(in.V(in.cur, r)[c], line[4 * c + 3]) << k.level << " line " << r;
                    }
                }
            }
            EXPECT_EQ(0, memcmp(in.Tail(0), dst.line(h - 2), 2 * w)) << k.level << " height " << h;
            EXPECT_EQ(0, memcmp(in.Tail(1), dst.line(h - 1), 2 * w)) << k.level << " height " << h;
        }
    }
}

// The V bytes of destination line r.
std::vector<int> VBytes(const GuardedFrame& f, int r) {
    std::vector<int> v;
    for (int64_t c = 0; c < f.lineBytes() / 4; ++c) v.push_back(f.line(r)[4 * c + 3]);
    return v;
}

// V planes whose row r holds rows[r] in every column, the same in all three frames.
void FillStillRows(PackInputs& in, const std::vector<uint8_t>& rows) {
    for (const Plane* p : {&in.prev, &in.cur, &in.next}) {
        for (int64_t r = 0; r < in.h; ++r) memset(p->data() + r * in.e, rows[r], static_cast<size_t>(in.e));
    }
}

// Still frames keep an odd row that lies between its neighbours.
TEST(PackPlanarFrame, StillFramesKeepAnOddRowBetweenItsNeighbours) {
    // Every odd V row lies between the rows around it: no margin, no comb, and the V rule
    // keeps the current frame's own sample. The edge columns take the line average.
    std::mt19937 rng(TestSeed());
    for (const auto& k : KernelsOf(&vp::KernelTable::pack)) {
        const int w = 64, h = 10;
        PackInputs in(w / 2, h, Placement::kAgainstEnd);
        in.Fill(VContent::kRandom, rng);
        for (int64_t r = 0; r < h; ++r) {
            for (int64_t c = 0; c < in.e; ++c) {
                in.cur.data()[r * in.e + c] = static_cast<uint8_t>(20 + 9 * r + ((c * 37) % 50));
            }
        }
        memcpy(in.prev.data(), in.cur.data(), in.prev.size());
        memcpy(in.next.data(), in.cur.data(), in.next.size());
        GuardedFrame dst(w, h, 2 * w);
        in.Pack(k.fn, dst);
        for (int r = 1; r < ResultRows(h); r += 2) {
            for (int64_t c = 0; c < in.e; ++c) {
                const bool edge = c < 4 || c >= in.e - 4;
                const int expected = edge ? (in.V(in.cur, r - 1)[c] + in.V(in.cur, r + 1)[c] + 1) / 2 : in.V(in.cur, r)[c];
                ASSERT_EQ(expected, VBytes(dst, r)[c]) << k.level << " line " << r << " column " << c;
            }
        }
    }
}

TEST(PackPlanarFrame, StillCombRebuiltFromLineThreeAtWidth32) {
    // Even rows 40, odd rows 200, three identical frames. Line 1 has the temporal margin
    // alone, which is 0: its inner columns keep 200. Lines 3 and 5 find the comb and get
    // the spatial prediction 40. Edge columns (0..3 and 12..15 at width 32) are averages.
    for (const auto& k : KernelsOf(&vp::KernelTable::pack)) {
        const int w = 32, h = 8;
        PackInputs in(w / 2, h, Placement::kAgainstEnd);
        std::mt19937 rng(1);
        in.Fill(VContent::kRandom, rng);
        FillStillRows(in, {40, 200, 40, 200, 40, 200, 40, 200});
        GuardedFrame dst(w, h, 2 * w);
        in.Pack(k.fn, dst);
        const std::vector<int> line1 = {40, 40, 40, 40, 200, 200, 200, 200, 200, 200, 200, 200, 40, 40, 40, 40};
        EXPECT_EQ(line1, VBytes(dst, 1)) << k.level;
        EXPECT_EQ(std::vector<int>(16, 40), VBytes(dst, 3)) << k.level;
        EXPECT_EQ(std::vector<int>(16, 40), VBytes(dst, 5)) << k.level;
    }
}

// Height six checks line three against rows one and five.
TEST(PackPlanarFrame, HeightSixDecidesLineThreeByRowFive) {
    // Line 3 (200 between rows of 40) is a comb only if a row two away also stands out:
    // row 1 does not, so row 5 decides.
    for (const auto& k : KernelsOf(&vp::KernelTable::pack)) {
        for (const uint8_t row5 : {200, 40}) {
            const int w = 48, h = 6;
            PackInputs in(w / 2, h, Placement::kAgainstEnd);
            std::mt19937 rng(2);
            in.Fill(VContent::kRandom, rng);
            FillStillRows(in, {40, 40, 40, 200, 40, row5});
            GuardedFrame dst(w, h, 2 * w);
            in.Pack(k.fn, dst);
            const int inner = VBytes(dst, 3)[10];
            EXPECT_EQ(row5 == 200 ? 40 : 200, inner) << k.level << " row 5 = " << int{row5};
        }
    }
}

}  // namespace
