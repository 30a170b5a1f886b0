// SPDX-License-Identifier: MIT
// The block-motion adaptive kernel's promises, held by every kernel of the table: the
// bytes it writes, each rule exactly at its limit, and the line plan of every height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "block_content.h"
#include "cpu_mask.h"
#include "guarded_frame.h"
#include "kernels/two_frame/block_adaptive.h"

namespace {

using namespace vptest;

constexpr int kUnit = 16;  // bytes per unit
constexpr int kPart = 8;   // bytes per part

uint8_t Avg(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Write every line of destination and history and no padding.
// Each kernel into destinations and histories whose padding is prefilled with 0x00 and
// 0xFF: it writes exactly the first 2 x width bytes of every destination line and every
// history row, no padding. The history has height / 2 rows, against a guard page.
TEST(BlockAdaptiveKernel, WritesEveryLineAndNoPadding) {
    std::mt19937 rng(TestSeed());
    for (const auto& k : KernelsOf(&vp::KernelTable::blockAdaptive)) {
        const vp::BlockAdaptiveFn kernel = k.fn;
        for (int h : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
            const int w = 24, sp = 2 * w + 3, dp = 2 * w + 9, hp = 2 * w + 16;
            GuardedFrame src(w, h, sp), previous(w, h, hp);
            FillBlockPair(src, previous, BlockFill::kNearThresholds, rng);
            const Placement end = Placement::kAgainstEnd;
            GuardedFrame dstLow(w, h, dp, end, 0x00), dstHigh(w, h, dp, end, 0xFF);
            const int rows = h / 2;
            GuardedFrame histLow(w, rows, hp, end, 0x00), histHigh(w, rows, hp, end, 0xFF);
            for (int r = 0; r < rows; ++r) {
                std::memcpy(histLow.line(r), previous.line(r), 2 * w);
                std::memcpy(histHigh.line(r), previous.line(r), 2 * w);
            }
            kernel(dstLow.base(), histLow.base(), src.base(), w, h, sp, dp, hp);
            kernel(dstHigh.base(), histHigh.base(), src.base(), w, h, sp, dp, hp);
            // The history written is the odd source lines.
            ASSERT_EQ("", CompareHistory(histLow.base(), hp, src)) << k.level << " height " << h;
            // Which bytes of an allocation of this geometry belong to the frame.
            const auto frameBytes = [&](const GuardedFrame& like) {
                GuardedFrame mask(w, like.height(), like.pitch(), Placement::kAgainstEnd, 0x00);
                mask.FillLines(std::vector<uint8_t>(2 * w, 0xFF));
                return mask.Snapshot();
            };
            const std::pair<const GuardedFrame*, const GuardedFrame*> pairs[] = {{&dstLow, &dstHigh},
                                                                                 {&histLow, &histHigh}};
            for (const auto& pair : pairs) {
                const std::vector<uint8_t> inFrame = frameBytes(*pair.first);
                const std::vector<uint8_t> low = pair.first->Snapshot(), high = pair.second->Snapshot();
                for (size_t i = 0; i < low.size(); ++i) {
                    if (inFrame[i]) {
                        ASSERT_EQ(low[i], high[i]) << k.level << " height " << h << " unwritten byte " << i;
                    } else {
                        ASSERT_TRUE(low[i] == 0x00 && high[i] == 0xFF)
                            << k.level << " height " << h << " padding byte " << i << " written";
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The rules at their limits, on one unit of a ten-line frame (one group, a kept tail line)

// out[0..n) = base + sign x (sad spread evenly), which gives SAD(out, base) = sad.
void Spread(const uint8_t* base, uint8_t* out, int n, int sad, int sign) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(base[i] + sign * (sad / n + (i < sad % n ? 1 : 0)));
}

struct RuleCase {
    const char* what;
    int history[4][2];  // SAD(C, P) of odd lines 1, 3, 5, 7: left part, right part
    int edge;           // SAD over the unit between each even line and the next
    int close[2];       // SAD of line 1 to the even line it is built from, per part
    bool fromBelow;     // line 1 built from the even line below it (else above)
    bool kept[4];       // odd line keeps its bytes (else the average of its neighbours)
};

const RuleCase kRuleCases[] = {
    {"four sums at 63: static", {{32, 32}, {31, 31}, {32, 32}, {31, 31}}, 0, {40, 40}, false, {1, 1, 1, 1}},
    {"T1 at 64", {{32, 31}, {32, 32}, {32, 31}, {31, 32}}, 0, {40, 40}, false, {0, 0, 0, 0}},
    {"T2 at 64", {{31, 32}, {32, 32}, {32, 31}, {31, 32}}, 0, {40, 40}, false, {0, 0, 0, 0}},
    {"T3 at 64", {{32, 31}, {31, 32}, {32, 31}, {32, 32}}, 0, {40, 40}, false, {0, 0, 0, 0}},
    {"T4 at 64", {{32, 31}, {31, 32}, {31, 32}, {32, 32}}, 0, {40, 40}, false, {0, 0, 0, 0}},
    {"history 9 keeps, 10 in either part does not", {{9, 9}, {10, 9}, {9, 10}, {64, 0}}, 0, {40, 40}, false,
     {1, 0, 0, 0}},
    {"history 0 keeps", {{0, 0}, {0, 0}, {64, 0}, {0, 0}}, 0, {40, 40}, false, {1, 1, 0, 1}},
    {"neighbours at 768 are no edge", {{40, 40}, {30, 30}, {0, 0}, {0, 0}}, 768, {31, 31}, false, {0, 0, 1, 1}},
    {"neighbours at 769, close to the line above", {{40, 40}, {30, 30}, {0, 0}, {0, 0}}, 769, {31, 31}, false,
     {1, 0, 1, 1}},
    {"close to the line below", {{40, 40}, {30, 30}, {0, 0}, {0, 0}}, 769, {31, 31}, true, {1, 0, 1, 1}},
    {"closeness 32 above, left part", {{40, 40}, {30, 30}, {0, 0}, {0, 0}}, 769, {32, 31}, false, {0, 0, 1, 1}},
    {"closeness 32 above, right part", {{40, 40}, {30, 30}, {0, 0}, {0, 0}}, 769, {31, 32}, false, {0, 0, 1, 1}},
    {"closeness 32 below, left part", {{40, 40}, {30, 30}, {0, 0}, {0, 0}}, 769, {32, 31}, true, {0, 0, 1, 1}},
    {"closeness 32 below, right part", {{40, 40}, {30, 30}, {0, 0}, {0, 0}}, 769, {31, 32}, true, {0, 0, 1, 1}},
    {"an edge keeps a line that changed a lot", {{200, 200}, {30, 30}, {0, 0}, {0, 0}}, 769, {0, 5}, false,
     {1, 0, 1, 1}},
    {"an edge without a close line", {{40, 40}, {30, 30}, {0, 0}, {0, 0}}, 1200, {40, 40}, false, {0, 0, 1, 1}},
};

TEST(BlockAdaptiveRules, EachRuleHoldsExactlyAtItsLimit) {
    const int w = 8, h = 10;
    for (const auto& k : KernelsOf(&vp::KernelTable::blockAdaptive)) {
        const vp::BlockAdaptiveFn kernel = k.fn;
        for (const RuleCase& c : kRuleCases) {
            GuardedFrame src(w, h, kUnit), history(w, h, kUnit), dst(w, h, kUnit);
            // Even lines 100..104 and the same plus the edge, alternately: every pair of
            // even neighbours is `edge` apart. Odd lines far from both, except line 1.
            uint8_t low[kUnit], high[kUnit];
            for (int i = 0; i < kUnit; ++i) low[i] = static_cast<uint8_t>(100 + i % 5);
            Spread(low, high, kUnit, c.edge, 1);
            for (int r = 0; r < h; r += 2) std::memcpy(src.line(r), (r / 2) % 2 ? high : low, kUnit);
            for (int r = 3; r < h; r += 2) {
                for (int i = 0; i < kUnit; ++i) src.line(r)[i] = static_cast<uint8_t>(20 + i % 3);
            }
            for (int part = 0; part < kUnit; part += kPart) {
                const int p = part / kPart;
                if (c.fromBelow) {
                    Spread(high + part, src.line(1) + part, kPart, c.close[p], 1);
                } else {
                    Spread(low + part, src.line(1) + part, kPart, c.close[p], -1);
                }
                // The history keeps odd line 2i + 1 in row i.
                for (int i = 0; i < 4; ++i) {
                    Spread(src.line(1 + 2 * i) + part, history.line(i) + part, kPart, c.history[i][p], 1);
                }
            }
            std::memcpy(history.line(4), src.line(9), kUnit);
            GuardedFrame source(w, h, kUnit);
            source.CopyFrom(src);
            kernel(dst.base(), history.base(), src.base(), w, h, kUnit, kUnit, kUnit);
            for (int r = 0; r < h; ++r) {
                const bool decided = (r % 2 == 1) && r < 8;
                const bool kept = !decided || c.kept[r / 2];
                for (int x = 0; x < kUnit; ++x) {
                    const uint8_t expected = kept ? src.line(r)[x] : Avg(src.line(r - 1)[x], src.line(r + 1)[x]);
                    ASSERT_EQ(expected, dst.line(r)[x])
                        << k.level << ": " << c.what << ", line " << r << " byte " << x
                        << (kept ? " should be kept" : " should be averaged");
                }
            }
            EXPECT_EQ("", CompareHistory(history.base(), kUnit, source)) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Line plans by height: which odd lines are kept when every block moves and no rule holds
// (random frames), and which are averaged when nothing moved (identical frames). Every
// other odd line gets the opposite; even lines, and the last line of an odd height, are
// always the current ones.
struct LinePlan {
    int height;
    std::vector<int> keptWhenMoving;
    std::vector<int> averagedWhenStill;
};

const LinePlan kLinePlans[] = {
    {8, {7}, {}},                // no group: the tail block on 1..7
    {9, {7}, {}},
    {10, {9}, {}},               // one group, line 9 kept
    {12, {11}, {9}},             // one group, line 9 always averaged
    {14, {9, 13}, {11}},         // one group, then 9 kept, 11 averaged, 13 kept
    {16, {15}, {}},              // one group and a tail block on 9..15
    {480, {479}, {}},            // 59 groups to line 471, a tail block on 473..479
    {482, {481}, {}},
    {484, {483}, {481}},
    {575, {569, 573}, {571}},    // 71 groups to line 567, then 569 kept, 571 averaged, 573 kept
    {576, {575}, {}},            // 71 groups, a tail block on 569..575
};

bool Contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Tail line plans for every pairs mod four.
TEST(BlockAdaptiveRules, TailLinesFollowThePlanOfTheirHeight) {
    std::mt19937 rng(TestSeed());
    const int w = 16;
    for (const auto& k : KernelsOf(&vp::KernelTable::blockAdaptive)) {
        const vp::BlockAdaptiveFn kernel = k.fn;
        for (const LinePlan& plan : kLinePlans) {
            const int h = plan.height;
            for (bool moving : {true, false}) {
                GuardedFrame src(w, h, 2 * w), history(w, h, 2 * w), dst(w, h, 2 * w);
                FillBlockPair(src, history, moving ? BlockFill::kRandom : BlockFill::kStill, rng);
                kernel(dst.base(), history.base(), src.base(), w, h, 2 * w, 2 * w, 2 * w);
                for (int r = 0; r < h; ++r) {
                    bool kept = true;
                    if (r % 2 == 1) {
                        kept = moving ? Contains(plan.keptWhenMoving, r) : !Contains(plan.averagedWhenStill, r);
                    }
                    for (int x = 0; x < 2 * w; ++x) {
                        const uint8_t expected = kept ? src.line(r)[x] : Avg(src.line(r - 1)[x], src.line(r + 1)[x]);
                        ASSERT_EQ(expected, dst.line(r)[x]) << k.level << " height " << h
                                                            << (moving ? " moving" : " still") << " line " << r;
                    }
                }
                EXPECT_EQ("", CompareHistory(history.base(), 2 * w, src)) << "height " << h;
            }
        }
    }
}

}  // namespace
