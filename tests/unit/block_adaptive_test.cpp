// The block-motion adaptive mode: the SSE2 kernel against its scalar twin on contents
// built around every threshold, the rules and line plans the mode promises at their
// exact limits, and the mode's life through the processor (first frames, resets,
// pitches changing mid-stream, in place, unsupported sizes, refused allocations).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/cpu.h"
#include "cpu_mask.h"
#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "kernel_check.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/two_frame/block_adaptive.h"
#include "mode_harness.h"
#include "processor_access.h"

namespace {

using vptest::DescribeChange;
using vptest::DescribeDifference;
using vptest::GuardedFrame;
using vptest::MakePitch;
using vptest::PitchKind;
using vptest::Placement;

constexpr int kUnit = 16;  // bytes per unit
constexpr int kPart = 8;   // bytes per part

uint8_t Avg(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

template <size_t N>
int Pick(const int (&values)[N], std::mt19937& rng) {
    return values[rng() % N];
}

std::vector<vp::BlockAdaptiveFn> Kernels() {
    std::vector<vp::BlockAdaptiveFn> kernels = {vp::BlockAdaptiveKernel_Scalar};
#if defined(VP_HAVE_SIMD)
    kernels.push_back(vptest::BestKernelTable().blockAdaptive);
#endif
    return kernels;
}

const char* KernelName(vp::BlockAdaptiveFn k) { return k == vp::BlockAdaptiveKernel_Scalar ? "scalar" : "best level"; }

// Lines r of two frames hold the same first 2 x width bytes.
bool SameLine(const uint8_t* a, const uint8_t* b, int width) { return std::memcmp(a, b, 2 * width) == 0; }

// Empty when every line of `history` (at its own pitch) holds the line of `source`.
std::string CompareHistory(const uint8_t* history, int historyPitch, const GuardedFrame& source) {
    for (int r = 0; r < source.height(); ++r) {
        if (!SameLine(history + static_cast<ptrdiff_t>(r) * historyPitch, source.line(r), source.width())) {
            return "history line " + std::to_string(r) + " is not the source line";
        }
    }
    return std::string();
}

// ---------------------------------------------------------------------------------------
// Contents around the thresholds

// out[0..n) = base moved by a total absolute difference of exactly `sad`, spread over
// random bytes; each byte moves away from the nearer end of the range, so nothing clips.
void MoveBy(const uint8_t* base, uint8_t* out, int n, int sad, std::mt19937& rng) {
    int moved[kUnit] = {};
    for (int remaining = sad; remaining > 0;) {
        const int i = static_cast<int>(rng() % n);
        const int room = (base[i] >= 128 ? base[i] : 255 - base[i]) - moved[i];
        const int step = std::min({remaining, room, 1 + static_cast<int>(rng() % 12)});
        moved[i] += step;
        remaining -= step;
    }
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(base[i] >= 128 ? base[i] - moved[i] : base[i] + moved[i]);
}

void RandomBytes(uint8_t* p, int n, std::mt19937& rng) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// Fills the current frame and the previous one unit by unit so that the block sums (63
// and 64), the neighbour SADs (768 and 769), the closeness of odd lines to their
// neighbours (31 and 32) and their history SADs (9 and 10) land on both sides of each
// limit, mixed with units far from every limit.
void FillNearThresholds(GuardedFrame& current, GuardedFrame& previous, std::mt19937& rng) {
    const int h = current.height();
    const int edgeSads[] = {766, 767, 768, 769, 770, 771, 0, 400, 1200};
    const int closeSads[] = {0, 10, 30, 31, 32, 33, 60};
    const int blockSums[] = {62, 63, 64, 65};
    const int stillSads[] = {8, 9, 10, 11};
    for (int64_t u = 0; u < current.lineBytes(); u += kUnit) {
        // Even lines: a chain, each line at a chosen SAD from the one above.
        for (int r = 0; r < h; r += 2) {
            uint8_t* line = current.line(r) + u;
            if (r == 0 || rng() % 4 == 0) {
                RandomBytes(line, kUnit, rng);
            } else {
                MoveBy(current.line(r - 2) + u, line, kUnit, Pick(edgeSads, rng), rng);
            }
        }
        // Odd lines: near the even line above or below it, or anywhere.
        for (int r = 1; r < h; r += 2) {
            uint8_t* line = current.line(r) + u;
            const uint8_t* neighbour = (r + 1 < h && (rng() & 1)) ? current.line(r + 1) + u : current.line(r - 1) + u;
            if (rng() % 4 == 0) {
                RandomBytes(line, kUnit, rng);
            } else {
                for (int part = 0; part < kUnit; part += kPart) {
                    MoveBy(neighbour + part, line + part, kPart, Pick(closeSads, rng), rng);
                }
            }
        }
        // History, per pair of odd lines that share a block sum (1 and 3, 5 and 7, ...).
        for (int r = 1; r < h; r += 4) {
            const bool second = r + 2 < h;
            for (int part = 0; part < kUnit; part += kPart) {
                int first = 0, other = 0;
                switch (rng() % 5) {
                    case 0:
                    case 1: {
                        const int sum = Pick(blockSums, rng);
                        first = static_cast<int>(rng() % (sum + 1));
                        other = sum - first;
                        break;
                    }
                    case 2:
                        first = Pick(stillSads, rng);
                        other = Pick(stillSads, rng);
                        break;
                    case 3:
                        first = static_cast<int>(rng() % 300);
                        other = static_cast<int>(rng() % 300);
                        break;
                    default: break;  // unchanged
                }
                MoveBy(current.line(r) + u + part, previous.line(r) + u + part, kPart, first, rng);
                if (second) MoveBy(current.line(r + 2) + u + part, previous.line(r + 2) + u + part, kPart, other, rng);
            }
        }
        // The history's even lines are never compared; anything will do.
        for (int r = 0; r < h; r += 2) RandomBytes(previous.line(r) + u, kUnit, rng);
    }
}

enum class Fill { kNearThresholds, kRandom, kStill, kExtremes };
const Fill kFills[] = {Fill::kNearThresholds, Fill::kRandom, Fill::kStill, Fill::kExtremes};
void FillPair(GuardedFrame& current, GuardedFrame& previous, Fill fill, std::mt19937& rng) {
    switch (fill) {
        case Fill::kNearThresholds: FillNearThresholds(current, previous, rng); break;
        case Fill::kRandom:
            current.FillRandom(rng);
            previous.FillRandom(rng);
            break;
        case Fill::kStill:
            current.FillRandom(rng);
            previous.CopyFrom(current);
            break;
        case Fill::kExtremes:
            // 0 and 255 in stripes, the previous frame its inverse: every SAD at its largest.
            for (int r = 0; r < current.height(); ++r) {
                for (int64_t x = 0; x < current.lineBytes(); ++x) {
                    current.line(r)[x] = ((x / 8 + r) & 1) ? 255 : 0;
                    previous.line(r)[x] = static_cast<uint8_t>(255 - current.line(r)[x]);
                }
            }
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Kernel twins

#if defined(VP_HAVE_SIMD)
const char* FillName(Fill f) {
    switch (f) {
        case Fill::kNearThresholds: return "near thresholds";
        case Fill::kRandom: return "random";
        case Fill::kStill: return "still";
        case Fill::kExtremes: return "extremes";
    }
    return "?";
}

struct TwinCase {
    int width, height;
    int srcPitch, dstPitch, historyPitch;
    bool inPlace;
    Placement placement;
    Fill fill;
};

std::string Describe(const TwinCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " pitches src " + std::to_string(c.srcPitch) +
           " dst " + std::to_string(c.dstPitch) + " history " + std::to_string(c.historyPitch) +
           (c.inPlace ? " in place" : "") + " content " + FillName(c.fill) +
           (c.placement == Placement::kAgainstEnd ? " (guard after)" : " (guard before)");
}

// Runs both twins on the same frames, each into its own guarded destination and history
// (in place: on its own copy of the source), and compares the whole allocations; also
// that the source is untouched and that each history now holds the source.
std::string CompareTwins(const TwinCase& c, std::mt19937& rng) {
    const int w = c.width, h = c.height;
    const int dp = c.inPlace ? c.srcPitch : c.dstPitch;
    GuardedFrame src(w, h, c.srcPitch, c.placement), previous(w, h, c.historyPitch, c.placement);
    FillPair(src, previous, c.fill, rng);
    const std::vector<uint8_t> srcBefore = src.Snapshot();
    GuardedFrame dstScalar(w, h, dp, c.placement), dstSimd(w, h, dp, c.placement);
    GuardedFrame historyScalar(w, h, c.historyPitch, c.placement), historySimd(w, h, c.historyPitch, c.placement);
    historyScalar.CopyFrom(previous);
    historySimd.CopyFrom(previous);
    if (c.inPlace) {
        dstScalar.CopyFrom(src);
        dstSimd.CopyFrom(src);
    }
    const auto run = [&](vp::BlockAdaptiveFn kernel, GuardedFrame& dst, GuardedFrame& history) {
        const uint8_t* s = c.inPlace ? dst.base() : src.base();
        kernel(dst.base(), history.base(), s, w, h, c.srcPitch, dp, c.historyPitch);
    };
    run(vp::BlockAdaptiveKernel_Scalar, dstScalar, historyScalar);
    run(vptest::BestKernelTable().blockAdaptive, dstSimd, historySimd);
    std::string diff = DescribeDifference(dstScalar, dstSimd);
    if (diff.empty()) diff = DescribeDifference(historyScalar, historySimd);
    if (diff.empty()) diff = DescribeChange(srcBefore, src);
    if (diff.empty()) diff = CompareHistory(historySimd.base(), c.historyPitch, src);
    return diff.empty() ? diff : Describe(c) + ": " + diff;
}

TEST(BlockAdaptiveKernelTwins, AgreeOnSmallFramesAtEveryPitchAndContent) {
    std::mt19937 rng(vptest::TestSeed() + 50);
    const PitchKind pitches[] = {PitchKind::kExact, PitchKind::kPadded, PitchKind::kOddPadded, PitchKind::kNegative,
                                 PitchKind::kNegativePadded};
    int failures = 0, run = 0;
    for (int w = 8; w <= 72 && failures < 3; w += 8) {
        for (int h = 8; h <= 26 && failures < 3; ++h) {
            for (PitchKind sp : pitches) {
                const PitchKind dp = pitches[(run + 2) % 5];
                const int historyPitch = (run % 3 == 0) ? -2 * w : 2 * w + 16 * (run % 2);
                const TwinCase c{w,
                                 h,
                                 MakePitch(w, sp),
                                 MakePitch(w, dp),
                                 historyPitch,
                                 run % 4 == 3,
                                 (run & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd,
                                 kFills[(run / 2) % 4]};
                ++run;
                const std::string diff = CompareTwins(c, rng);
                if (!diff.empty()) {
                    ADD_FAILURE() << diff;
                    ++failures;
                }
            }
        }
    }
}

TEST(BlockAdaptiveKernelTwins, AgreeOnVideoSizes) {
    std::mt19937 rng(vptest::TestSeed() + 51);
    const TwinCase cases[] = {
        {720, 576, 1440, 1440, 1440, false, Placement::kAgainstEnd, Fill::kNearThresholds},
        {720, 480, 1440 + 7, -1440, 1440, false, Placement::kAgainstStart, Fill::kNearThresholds},
        {720, 575, -1440, 1440, 1440, true, Placement::kAgainstEnd, Fill::kNearThresholds},
        {1920, 1080, 3840, 3840, 3840, false, Placement::kAgainstEnd, Fill::kNearThresholds},
        {1920, 1080, 3840 + 64, 3840, 3840, false, Placement::kAgainstStart, Fill::kRandom},
        {1920, 1081, 3840, 3840 + 5, 3840, true, Placement::kAgainstStart, Fill::kStill},
        {8, 1080, 16, 16, 16, false, Placement::kAgainstEnd, Fill::kNearThresholds},
    };
    for (const TwinCase& c : cases) EXPECT_EQ("", CompareTwins(c, rng));
}
#endif

// Each kernel into destinations and histories whose padding is prefilled with 0x00 and
// 0xFF: it writes exactly the first 2 x width bytes of every line of both, no padding.
TEST(BlockAdaptiveKernelTwins, WriteEveryLineOfDestinationAndHistoryAndNoPadding) {
    std::mt19937 rng(vptest::TestSeed() + 52);
    for (vp::BlockAdaptiveFn kernel : Kernels()) {
        for (int h : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
            const int w = 24, sp = 2 * w + 3, dp = 2 * w + 9, hp = 2 * w + 16;
            GuardedFrame src(w, h, sp), previous(w, h, hp);
            FillPair(src, previous, Fill::kNearThresholds, rng);
            const Placement end = Placement::kAgainstEnd;
            GuardedFrame dstLow(w, h, dp, end, 0x00), dstHigh(w, h, dp, end, 0xFF);
            GuardedFrame histLow(w, h, hp, end, 0x00), histHigh(w, h, hp, end, 0xFF);
            histLow.CopyFrom(previous);
            histHigh.CopyFrom(previous);
            kernel(dstLow.base(), histLow.base(), src.base(), w, h, sp, dp, hp);
            kernel(dstHigh.base(), histHigh.base(), src.base(), w, h, sp, dp, hp);
            // Which bytes of an allocation of this geometry belong to the frame.
            const auto frameBytes = [&](int pitch) {
                GuardedFrame mask(w, h, pitch, Placement::kAgainstEnd, 0x00);
                mask.FillLines(std::vector<uint8_t>(2 * w, 0xFF));
                return mask.Snapshot();
            };
            const std::pair<const GuardedFrame*, const GuardedFrame*> pairs[] = {{&dstLow, &dstHigh},
                                                                                 {&histLow, &histHigh}};
            for (const auto& pair : pairs) {
                const std::vector<uint8_t> inFrame = frameBytes(pair.first->pitch());
                const std::vector<uint8_t> low = pair.first->Snapshot(), high = pair.second->Snapshot();
                for (size_t i = 0; i < low.size(); ++i) {
                    if (inFrame[i]) {
                        ASSERT_EQ(low[i], high[i]) << KernelName(kernel) << " height " << h << " unwritten byte " << i;
                    } else {
                        ASSERT_TRUE(low[i] == 0x00 && high[i] == 0xFF)
                            << KernelName(kernel) << " height " << h << " padding byte " << i << " written";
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
    for (vp::BlockAdaptiveFn kernel : Kernels()) {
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
                for (int i = 0; i < 4; ++i) {
                    Spread(src.line(1 + 2 * i) + part, history.line(1 + 2 * i) + part, kPart, c.history[i][p], 1);
                }
            }
            std::memcpy(history.line(9), src.line(9), kUnit);
            GuardedFrame source(w, h, kUnit);
            source.CopyFrom(src);
            kernel(dst.base(), history.base(), src.base(), w, h, kUnit, kUnit, kUnit);
            for (int r = 0; r < h; ++r) {
                const bool decided = (r % 2 == 1) && r < 8;
                const bool kept = !decided || c.kept[r / 2];
                for (int x = 0; x < kUnit; ++x) {
                    const uint8_t expected = kept ? src.line(r)[x] : Avg(src.line(r - 1)[x], src.line(r + 1)[x]);
                    ASSERT_EQ(expected, dst.line(r)[x])
                        << KernelName(kernel) << ": " << c.what << ", line " << r << " byte " << x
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

TEST(BlockAdaptiveRules, TailLinePlansForEveryPairsModFour) {
    std::mt19937 rng(vptest::TestSeed() + 53);
    const int w = 16;
    for (vp::BlockAdaptiveFn kernel : Kernels()) {
        for (const LinePlan& plan : kLinePlans) {
            const int h = plan.height;
            for (bool moving : {true, false}) {
                GuardedFrame src(w, h, 2 * w), history(w, h, 2 * w), dst(w, h, 2 * w);
                FillPair(src, history, moving ? Fill::kRandom : Fill::kStill, rng);
                kernel(dst.base(), history.base(), src.base(), w, h, 2 * w, 2 * w, 2 * w);
                for (int r = 0; r < h; ++r) {
                    bool kept = true;
                    if (r % 2 == 1) {
                        kept = moving ? Contains(plan.keptWhenMoving, r) : !Contains(plan.averagedWhenStill, r);
                    }
                    for (int x = 0; x < 2 * w; ++x) {
                        const uint8_t expected = kept ? src.line(r)[x] : Avg(src.line(r - 1)[x], src.line(r + 1)[x]);
                        ASSERT_EQ(expected, dst.line(r)[x]) << KernelName(kernel) << " height " << h
                                                            << (moving ? " moving" : " still") << " line " << r;
                    }
                }
                EXPECT_EQ("", CompareHistory(history.base(), 2 * w, src)) << "height " << h;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The mode through the processor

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
            for (int r = 0; r < h; ++r) std::memcpy(&history[static_cast<size_t>(r) * 2 * w], clip[0].line(r), 2 * w);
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

TEST(BlockAdaptiveMode, StreamIsTheFirstFrameInterpolationThenTheKernel) {
    for (const auto& size : {std::pair<int, int>{64, 16}, {40, 13}, {720, 38}}) {
        std::mt19937 rng(vptest::TestSeed() + 54);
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

TEST(BlockAdaptiveMode, FirstFrameAfterEveryResetIsLineInterpolated) {
    const int w = 32, h = 10;
    std::mt19937 rng(vptest::TestSeed() + 55);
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

TEST(BlockAdaptiveMode, UnsupportedSizesGetTheLineInterpolationAndHoldNoHistory) {
    std::mt19937 rng(vptest::TestSeed() + 56);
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

TEST(BlockAdaptiveMode, RefusedHistoryLeavesTheFrameAndTheCountAlone) {
    const int w = 32, h = 12;
    std::mt19937 rng(vptest::TestSeed() + 57);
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

TEST(BlockAdaptiveMode, InPlaceHistoryIsTheSourceNotTheOutput) {
    // Random frames move everywhere, so in place the odd lines are overwritten with
    // averages; the next frame must still be compared with the source as it came in.
    const int w = 48, h = 16;
    std::mt19937 rng(vptest::TestSeed() + 58);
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
