// SPDX-License-Identifier: MIT
// The planar mode's luma and U plane interpolation, every kernel of the table: the rows
// each writes, and the outputs stated for the rule: the direction choice, the saturated
// scores, the temporal margin, the comb check and the clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cpu_mask.h"
#include "guarded_frame.h"
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"
#include "planar_content.h"

namespace {

using namespace vptest;
using vp::PlaneInterpolateFn;

struct PlaneKernels {
    const char* name;
    PlaneInterpolateFn vp::KernelTable::*entry;
    int reach;  // columns beyond the pair of a direction: 2 for five directions, 1 for three
};

const PlaneKernels kLuma{"Luma", &vp::KernelTable::luma, 2};
const PlaneKernels kChroma{"Chroma", &vp::KernelTable::chroma, 1};

void PrintTo(const PlaneKernels& k, std::ostream* os) { *os << k.name; }

// Every kernel of one entry, at the levels this processor has.
std::vector<PlaneInterpolateFn> Implementations(const PlaneKernels& k) {
    std::vector<PlaneInterpolateFn> fns;
    for (const auto& kernel : KernelsOf(k.entry)) fns.push_back(kernel.fn);
    return fns;
}

class PlaneInterpolation : public ::testing::TestWithParam<PlaneKernels> {};

// Write exactly the rows of the row plan.
// Each implementation run into results prefilled with 0x00 and with 0xFF: a row is written
// when both runs agree on it, and must otherwise keep its prefill everywhere.
TEST_P(PlaneInterpolation, WritesExactlyTheRowsOfItsPlan) {
    const PlaneKernels k = GetParam();
    std::mt19937 rng(TestSeed());
    for (PlaneInterpolateFn fn : Implementations(k)) {
        for (int width : {16, 24, 48}) {
            for (int height : {4, 5, 6, 7, 8, 9, 10, 11}) {
                InterpolationPlanes p(width, height, Placement::kAgainstEnd);
                FillPlanes(p, PlaneFill::kRandom, rng);
                std::vector<uint8_t> runs[2];
                for (int i = 0; i < 2; ++i) {
                    std::memset(p.result.data(), i == 0 ? 0x00 : 0xFF, p.result.size());
                    p.Run(fn);
                    runs[i] = p.Result();
                }
                for (int r = 0; r < height; ++r) {
                    const auto row = [&](int i) { return runs[i].begin() + r * p.stride; };
                    const std::string where = std::string(k.name) + " " + std::to_string(width) + "x" +
                                              std::to_string(height) + " row " + std::to_string(r);
                    if (IsWrittenRow(r, height)) {
                        EXPECT_TRUE(std::equal(row(0), row(0) + p.stride, row(1))) << where << " not fully written";
                    } else {
                        EXPECT_TRUE(std::all_of(row(0), row(0) + p.stride, [](uint8_t b) { return b == 0x00; }) &&
                                    std::all_of(row(1), row(1) + p.stride, [](uint8_t b) { return b == 0xFF; }))
                            << where << " written";
                    }
                    // Rows 0, 1 and the even rows are the current plane's own.
                    if (IsWrittenRow(r, height) && (r < 2 || r % 2 == 0)) {
                        EXPECT_EQ(0, std::memcmp(&*row(0), p.Row(p.cur, r), static_cast<size_t>(p.stride)))
                            << where << " not a copy";
                    }
                }
            }
        }
    }
}

// Planes outside the domain are left untouched.
TEST_P(PlaneInterpolation, PlanesOutsideTheDomainAreUntouched) {
    const PlaneKernels k = GetParam();
    std::mt19937 rng(TestSeed());
    InterpolationPlanes p(16, 4, Placement::kAgainstEnd);
    FillPlanes(p, PlaneFill::kRandom, rng);
    const std::vector<uint8_t> before = p.Result();
    const int sizes[][2] = {{15, 4}, {8, 8}, {0, 8}, {-16, 8}, {16, 3}, {16, 0}, {16, -4}};
    for (PlaneInterpolateFn fn : Implementations(k)) {
        for (const auto& size : sizes) {
            fn(p.result.data(), p.prev.data(), p.cur.data(), p.next.data(), size[0], size[1], vp::kWholeFrame);
            EXPECT_TRUE(before == p.Result()) << k.name << " " << size[0] << "x" << size[1];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PlaneInterpolation, ::testing::Values(kLuma, kChroma),
                         [](const ::testing::TestParamInfo<PlaneKernels>& info) { return info.param.name; });


// Planes of width 16 and height 6, whose only rebuilt row is row 3, built row by row from
// the given values; every implementation must give `expected` in columns 4 .. 11 of row 3.
struct ColumnRows {
    uint8_t prev[5], cur[5], next[5];  // rows 1 .. 5 (prev: only rows 2 and 4 matter)
};

std::vector<std::vector<uint8_t>> RunOnRows(PlaneInterpolateFn fn, const ColumnRows& rows) {
    InterpolationPlanes p(16, 6, Placement::kAgainstEnd);
    for (int r = 0; r < 6; ++r) {
        const int i = r == 0 ? 0 : r - 1;  // row 0 repeats row 1; it is only copied
        std::memset(p.Row(p.prev, r), rows.prev[i], 16);
        std::memset(p.Row(p.cur, r), rows.cur[i], 16);
        std::memset(p.Row(p.next, r), rows.next[i], 16);
    }
    p.Run(fn);
    std::vector<std::vector<uint8_t>> out;
    for (int r = 0; r < 4; ++r) out.emplace_back(p.Row(p.result, r), p.Row(p.result, r) + 16);
    return out;
}

struct MarginCase {
    const char* what;
    ColumnRows rows;
    uint8_t expected;
};

TEST(PlanarInterpolateRule, MarginCheckAndClampOnFlatRows) {
    // Flat rows give every direction a score of 0, so the spatial prediction is the vertical
    // average of rows 2 and 4; the band around the temporal average decides the result.
    const MarginCase cases[] = {
        // All frames equal, even rows 40, odd rows 200: margin 0 but the check gives r = 80.
        {"comb 40/200", {{200, 40, 200, 40, 200}, {200, 40, 200, 40, 200}, {200, 40, 200, 40, 200}}, 40},
        {"single bright line is no comb", {{40, 40, 200, 40, 40}, {40, 40, 200, 40, 40}, {40, 40, 200, 40, 40}}, 200},
        {"comb above only", {{200, 40, 200, 40, 40}, {200, 40, 200, 40, 40}, {200, 40, 200, 40, 40}}, 40},
        {"comb below only", {{40, 40, 200, 40, 200}, {40, 40, 200, 40, 200}, {40, 40, 200, 40, 200}}, 40},
        {"single dark line is no comb", {{200, 200, 40, 200, 200}, {200, 200, 40, 200, 200}, {200, 200, 40, 200, 200}},
         40},
        {"dark comb above only", {{40, 200, 40, 200, 200}, {40, 200, 40, 200, 200}, {40, 200, 40, 200, 200}}, 200},
        // hd 60, hu 30, hl 40, hb 50, hf 55: lo = 20, M = 40, band 80 .. 160 around 120.
        {"partial comb clamps at d - M", {{100, 60, 120, 80, 110}, {100, 60, 120, 80, 110}, {100, 60, 120, 80, 110}},
         80},
        // 255 halves to 127: r = 127, M = 254, band 1 .. 255.
        {"half of 255 is capped", {{255, 0, 255, 0, 255}, {255, 0, 255, 0, 255}, {255, 0, 255, 0, 255}}, 1},
        // d = 180, t0 = 75, M = 76: the band's top 256 saturates to 255 and lets 250 through.
        {"band top saturates", {{250, 250, 255, 250, 250}, {250, 250, 255, 250, 250}, {250, 250, 105, 250, 250}}, 250},
        // t1 = avg(40, 20) = 30, M = 30: 80 is clamped to 150 - 30.
        {"margin from the previous frame", {{0, 130, 0, 90, 0}, {90, 90, 150, 70, 70}, {90, 90, 150, 70, 70}}, 120},
        // t2 = avg(10, 70) = 40, M = 40.
        {"margin from the next frame", {{0, 90, 0, 70, 0}, {90, 90, 150, 70, 70}, {90, 100, 150, 140, 70}}, 110},
        // |150 - 151| >> 1 = 0: no margin, the rounded-up temporal average 151 is kept.
        {"odd difference halves to 0", {{0, 90, 0, 70, 0}, {90, 90, 150, 70, 70}, {90, 90, 151, 70, 70}}, 151},
        // |150 - 153| >> 1 = 1, h(1) = 1, M = 2: band 150 .. 154 around 152.
        {"temporal margin rounds up in the check", {{0, 90, 0, 70, 0}, {90, 90, 150, 70, 70}, {90, 90, 153, 70, 70}},
         150},
    };
    for (const PlaneKernels& k : {kLuma, kChroma}) {
        for (PlaneInterpolateFn fn : Implementations(k)) {
            for (const MarginCase& c : cases) {
                const auto out = RunOnRows(fn, c.rows);
                const uint8_t edge = static_cast<uint8_t>((c.rows.cur[1] + c.rows.cur[3] + 1) >> 1);
                for (int x = 0; x < 16; ++x) {
                    const bool inner = x >= 4 && x < 12;
                    EXPECT_EQ(inner ? c.expected : edge, out[3][x]) << k.name << " " << c.what << " column " << x;
                }
            }
        }
    }
}

TEST(PlanarInterpolateRule, StillPictureWithoutCombIsKept) {
    // Identical frames, each odd-row sample between its vertical neighbours: no margin, no
    // comb, so every rebuilt sample is the current one, but for the averaged edge columns.
    std::mt19937 rng(TestSeed());
    for (const PlaneKernels& k : {kLuma, kChroma}) {
        for (int width : {16, 24, 32, 360, 720}) {
            for (int height : {6, 7, 8, 9, 576}) {
                InterpolationPlanes p(width, height, Placement::kAgainstEnd);
                for (size_t i = 0; i < p.cur.size(); ++i) p.cur.data()[i] = static_cast<uint8_t>(rng());
                for (int r = 1; r < ReadRows(height) - 1; r += 2) {
                    for (int64_t x = 0; x < p.stride; ++x) {
                        const int a = p.Row(p.cur, r - 1)[x], b = p.Row(p.cur, r + 1)[x];
                        p.Row(p.cur, r)[x] = static_cast<uint8_t>(
                            std::uniform_int_distribution<int>(std::min(a, b), std::max(a, b))(rng));
                    }
                }
                std::memcpy(p.prev.data(), p.cur.data(), p.cur.size());
                std::memcpy(p.next.data(), p.cur.data(), p.cur.size());
                for (PlaneInterpolateFn fn : Implementations(k)) {
                    p.Run(fn);
                    for (int r = 0; r <= 2 * (height >> 1) - 3; ++r) {
                        for (int64_t x = 0; x < p.stride; ++x) {
                            const uint8_t* c = p.Row(p.cur, r) + x;
                            const bool edge = r % 2 == 1 && r > 1 && (x < 4 || x >= p.stride - 4);
                            const int expected = edge ? (c[-p.stride] + c[p.stride] + 1) >> 1 : c[0];
                            ASSERT_EQ(expected, p.Row(p.result, r)[x])
                                << k.name << " " << width << "x" << height << " row " << r << " column " << x;
                        }
                    }
                }
            }
        }
    }
}

TEST(PlanarInterpolateRule, RowsCopiedAroundTheRebuiltRow) {
    const ColumnRows rows{{1, 2, 3, 4, 5}, {11, 22, 33, 44, 55}, {6, 7, 8, 9, 10}};
    for (const PlaneKernels& k : {kLuma, kChroma}) {
        for (PlaneInterpolateFn fn : Implementations(k)) {
            const auto out = RunOnRows(fn, rows);
            for (int r = 0; r < 3; ++r) {
                EXPECT_EQ(std::vector<uint8_t>(16, rows.cur[r == 0 ? 0 : r - 1]), out[r]) << k.name << " row " << r;
            }
        }
    }
}

// Rows 2 and 4 (above and below the rebuilt row 3) given as 7 samples around one column;
// the rest of each row repeats the outermost of them. Row 3 of the current frame is 0 and
// of the next frame 255 (t0 = 127), which opens the band to 0 .. 255, so the result in that
// column is the spatial prediction itself.
struct DirectionCase {
    const char* what;
    uint8_t above[7], below[7];  // columns x - 3 .. x + 3
    uint8_t luma, chroma;
};

uint8_t SpatialPrediction(PlaneInterpolateFn fn, const DirectionCase& c, int width, int column) {
    InterpolationPlanes p(width, 6, Placement::kAgainstStart);
    for (const GuardedBuffer* plane : {&p.prev, &p.cur, &p.next}) std::memset(plane->data(), 128, plane->size());
    for (int x = 0; x < width; ++x) {
        const int i = std::min(6, std::max(0, x - column + 3));
        p.Row(p.cur, 2)[x] = p.Row(p.next, 2)[x] = c.above[i];
        p.Row(p.cur, 4)[x] = p.Row(p.next, 4)[x] = c.below[i];
    }
    std::memset(p.Row(p.cur, 3), 0, static_cast<size_t>(width));
    std::memset(p.Row(p.next, 3), 255, static_cast<size_t>(width));
    p.Run(fn);
    return p.Row(p.result, 3)[column];
}

TEST(PlanarInterpolateRule, DirectionChoiceFollowsScoresTiesAndSaturation) {
    // S(j) is the sum over k = -1, 0, 1 of |above[x + j + k] - below[x - j + k]|, saturated
    // at 255, and P(j) = avg(above[x + j], below[x - j]). Each comment lists S(-2) .. S(+2)
    // and P(-2) .. P(+2) (sums above 255 unsaturated); chroma knows only j = -1, 0, +1.
    const DirectionCase cases[] = {
        // S 80 110 140 200 180; P 15 155 55 140 125.
        {"left outer below left inner", {120, 30, 160, 90, 170, 110, 130}, {40, 140, 110, 20, 150, 0, 180}, 15, 155},
        // S 190 190 230 230 180; P 20 130 45 160 120.
        {"left outer tying keeps the inner", {190, 40, 70, 60, 120, 130, 150}, {230, 110, 200, 30, 190, 0, 220},
         130, 130},
        // S 180 170 180 120 90; P 180 140 95 195 40: the lower right side is not examined.
        {"left side examined first", {120, 210, 140, 130, 190, 20, 160}, {200, 60, 200, 60, 140, 150, 240}, 140, 140},
        // S 170 220 220 190 40; P 90 115 55 200 100: a tie on the left passes to the right.
        {"right outer after a left tie", {60, 150, 170, 50, 250, 90, 160}, {240, 110, 150, 60, 60, 30, 120}, 100,
         200},
        // S 90 250 210 200 200; P 220 235 110 140 190.
        {"right outer tying keeps the inner", {230, 200, 250, 120, 120, 160, 50}, {90, 220, 160, 100, 220, 240, 210},
         140, 140},
        // S 70 230 230 230 200; P 200 160 155 140 50: outer directions need their inner one.
        {"inner ties keep the vertical", {180, 190, 110, 100, 130, 90, 90}, {70, 10, 150, 210, 210, 210, 90}, 155,
         155},
        // S 375 395 510 375 685; P 90 80 208 128 148: all saturate to 255 and tie.
        {"saturated scores tie", {40, 90, 0, 160, 0, 255, 40}, {255, 40, 255, 255, 160, 90, 255}, 208, 208},
        // S 55 270 485 360 285; P 90 188 108 148 125: unsaturated, 270 < 485 would win.
        {"saturation hides a lower sum", {215, 90, 215, 0, 255, 160, 255}, {255, 90, 40, 215, 160, 90, 215}, 108,
         108},
    };
    // Column 8 of width 16 is in the single 8-lane step; columns 8 and 16 of width 32 in the
    // low and high half of a 16-lane step, column 24 in the 8-lane step after it.
    const int placements[][2] = {{16, 8}, {32, 8}, {32, 16}, {32, 24}};
    for (const PlaneKernels& k : {kLuma, kChroma}) {
        for (PlaneInterpolateFn fn : Implementations(k)) {
            for (const DirectionCase& c : cases) {
                for (const auto& at : placements) {
                    EXPECT_EQ(k.reach == 2 ? c.luma : c.chroma, SpatialPrediction(fn, c, at[0], at[1]))
                        << k.name << " " << c.what << ", width " << at[0] << " column " << at[1];
                }
            }
        }
    }
}

}  // namespace
