// SPDX-License-Identifier: MIT
// The block-adaptive entry against its scalar twin: frames of every small size and pitch
// (in place too) and video sizes, filled around every threshold of the rules; the whole
// destination and history allocations compared, the source untouched, the history the
// source.
#include <cstring>
#include <memory>
#include <string>

#include "block_content.h"
#include "guarded_frame.h"
#include "kernel_check.h"
#include "kernels/two_frame/block_adaptive.h"
#include "twins.h"

namespace vptest {

namespace {

// Pitches are in bytes, at two bytes per pixel, and may be negative. With inPlace set,
// CompareTwins runs with srcPitch for the destination and leaves dstPitch unused.
struct TwinCase {
    int width, height;
    int srcPitch, dstPitch, historyPitch;
    bool inPlace;
    Placement placement;
    BlockFill fill;
};

std::string Describe(const TwinCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " pitches src " + std::to_string(c.srcPitch) +
           " dst " + std::to_string(c.dstPitch) + " history " + std::to_string(c.historyPitch) +
           (c.inPlace ? " in place" : "") + " content " + BlockFillName(c.fill) +
           (c.placement == Placement::kAgainstEnd ? " (guard after)" : " (guard before)");
}

// Runs both kernels on the same frames, each into its own guarded destination and
// history (in place: on its own copy of the source), and compares the whole allocations.
std::string CompareTwins(vp::BlockAdaptiveFn reference, vp::BlockAdaptiveFn candidate, const TwinCase& c,
                         std::mt19937& rng) {
    const int w = c.width, h = c.height;
    const int dp = c.inPlace ? c.srcPitch : c.dstPitch;
    GuardedFrame src(w, h, c.srcPitch, c.placement), previous(w, h, c.historyPitch, c.placement);
    FillBlockPair(src, previous, c.fill, rng);
    const std::vector<uint8_t> srcBefore = src.Snapshot();
    GuardedFrame dstA(w, h, dp, c.placement), dstB(w, h, dp, c.placement);
    // The history: height / 2 rows of odd lines, placed as the frames are.
    GuardedFrame historyA(w, h / 2, c.historyPitch, c.placement), historyB(w, h / 2, c.historyPitch, c.placement);
    for (int r = 0; r < h / 2; ++r) {
        std::memcpy(historyA.line(r), previous.line(r), static_cast<size_t>(historyA.lineBytes()));
        std::memcpy(historyB.line(r), previous.line(r), static_cast<size_t>(historyB.lineBytes()));
    }
    if (c.inPlace) {
        dstA.CopyFrom(src);
        dstB.CopyFrom(src);
    }
    const auto run = [&](vp::BlockAdaptiveFn kernel, GuardedFrame& dst, GuardedFrame& history) {
        const uint8_t* s = c.inPlace ? dst.base() : src.base();
        kernel(dst.base(), history.base(), s, w, h, c.srcPitch, dp, c.historyPitch);
    };
    run(reference, dstA, historyA);
    run(candidate, dstB, historyB);
    std::string diff = DescribeDifference(dstA, dstB);
    if (diff.empty()) diff = DescribeDifference(historyA, historyB);
    if (diff.empty()) diff = DescribeChange(srcBefore, src);
    if (diff.empty()) diff = CompareHistory(historyB.base(), c.historyPitch, src);
    return diff.empty() ? diff : Describe(c) + ": " + diff;
}

}  // namespace

void CheckBlockAdaptive(vp::BlockAdaptiveFn scalar, vp::BlockAdaptiveFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    const PitchKind pitches[] = {PitchKind::kExact, PitchKind::kPadded, PitchKind::kOddPadded, PitchKind::kNegative,
                                 PitchKind::kNegativePadded};
    // Counts the small cases; the other settings cycle from it with different periods, which mixes
    // them without a loop for each.
    int run = 0;
    for (int w = 8; w <= 72 && !count.Enough(); w += 8) {
        for (int h = 8; h <= 26 && !count.Enough(); ++h) {
            for (PitchKind sp : pitches) {
                // The inner loop makes five runs per size, so run % 5 is the index of sp and dp is
                // the kind two places on: kExact goes with kOddPadded, kNegative with kExact. The
                // two kinds therefore always differ.
                const PitchKind dp = pitches[(run + 2) % 5];
                // For w = 8, runs 0, 1, 2 and 3 give -16, 32, 16 and -16.
                const int historyPitch = (run % 3 == 0) ? -2 * w : 2 * w + 16 * (run % 2);
                const TwinCase c{w,
                                 h,
                                 MakePitch(w, sp),
                                 MakePitch(w, dp),
                                 historyPitch,
                                 run % 4 == 3,
                                 (run & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd,
                                 kBlockFills[(run / 2) % 4]};
                ++run;
                count.Add(CompareTwins(scalar, candidate, c, rng));
            }
        }
    }
    const TwinCase videoSizes[] = {
        {720, 576, 1440, 1440, 1440, false, Placement::kAgainstEnd, BlockFill::kNearThresholds},
        {720, 480, 1440 + 7, -1440, 1440, false, Placement::kAgainstStart, BlockFill::kNearThresholds},
        {720, 575, -1440, 1440, 1440, true, Placement::kAgainstEnd, BlockFill::kNearThresholds},
        {1920, 1080, 3840, 3840, 3840, false, Placement::kAgainstEnd, BlockFill::kNearThresholds},
        {1920, 1080, 3840 + 64, 3840, 3840, false, Placement::kAgainstStart, BlockFill::kRandom},
        {1920, 1081, 3840, 3840 + 5, 3840, true, Placement::kAgainstStart, BlockFill::kStill},
        {8, 1080, 16, 16, 16, false, Placement::kAgainstEnd, BlockFill::kNearThresholds},
    };
    // These run even when the loops above stopped early. They continue the same random sequence,
    // so changing an earlier case can change their contents.
    for (const TwinCase& c : videoSizes) count.Add(CompareTwins(scalar, candidate, c, rng));
}

// Moving frames: the calls alternate two random sources, so that the history the
// kernel keeps always differs from the next source.
TimedCall TimeBlockAdaptive(vp::BlockAdaptiveFn kernel) {
    constexpr int w = kTimedWidth, h = kTimedHeight, pitch = 2 * w;
    struct Frames {
        GuardedFrame sources[2] = {{w, h, pitch, kTimedPlacement}, {w, h, pitch, kTimedPlacement}};
        GuardedFrame history{w, h, pitch, kTimedPlacement}, dst{w, h, pitch, kTimedPlacement};
        int next = 0;
    };
    auto f = std::make_shared<Frames>();
    std::mt19937 rng(1);
    FillBlockPair(f->sources[0], f->history, BlockFill::kRandom, rng);
    FillBlockPair(f->sources[1], f->history, BlockFill::kRandom, rng);
    return {[f, kernel] {
                const GuardedFrame& src = f->sources[f->next];
                f->next ^= 1;
                kernel(f->dst.base(), f->history.base(), src.base(), w, h, pitch, pitch, pitch);
            },
            int64_t{pitch} * h, kTimedSize};
}

}  // namespace vptest
