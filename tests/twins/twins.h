// SPDX-License-Identifier: MIT
// The twin harness: every entry of the kernel table, at every level this processor has,
// against the scalar twin. A test per entry walks the levels; a level whose kernel is
// the scalar one, or one already checked at a lower level, is named and skipped, and
// every other runs the entry's cases, then times the entry against its scalar twin and
// memcpy. One line per entry and level gives the verdict and that cost figure.
//
// Every entry has a row in VP_KERNEL_TWINS below: the harness does not build while the
// table holds an entry without one. A new entry adds its row, and its check and timed
// call (declared by the row) in its family's twins file.
#ifndef VP_TESTS_TWINS_TWINS_H
#define VP_TESTS_TWINS_TWINS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cpu_mask.h"
#include "guarded_frame.h"

namespace vptest {

// The cases one entry ran at one level; a case with a difference is a test failure
// (the first few are reported in full).
class TwinCount {
public:
    explicit TwinCount(std::string label) : label_(std::move(label)) {}

    // One case: `difference` empty when the twins agreed.
    void Add(const std::string& difference) {
        ++cases_;
        if (difference.empty()) return;
        if (++failures_ <= kReported) ADD_FAILURE() << label_ << ": " << difference;
    }
    int cases() const { return cases_; }
    int failures() const { return failures_; }
    // Cases stop being run after a few failures: the first ones tell the story.
    bool Enough() const { return failures_ >= kReported; }

private:
    static constexpr int kReported = 3;
    std::string label_;
    int cases_ = 0;
    int failures_ = 0;
};

// One call of a kernel on frames it set up once (the cost figure times it), the bytes of
// the packed frame it covers (what memcpy moves beside it) and that frame's size.
struct TimedCall {
    std::function<void()> run;
    int64_t frameBytes;
    const char* size;
};

// The frame the cost figure times: small enough to stay in the cache and below the size
// from which the kernels stream their stores, so that it measures each level's arithmetic
// (the benchmarks time video frames out of the cache).
constexpr int kTimedWidth = 352, kTimedHeight = 288;
constexpr const char* kTimedSize = "352x288 in cache";

// Timed frames lie against the start of their allocation, so that with a pitch that is a
// multiple of 16 every line is 16-byte aligned, as a host's frames usually are.
constexpr Placement kTimedPlacement = Placement::kAgainstStart;

// The median speed of `candidate` relative to `scalar` (when given) and to a memcpy of
// its frame bytes, from a few interleaved rounds; never asserted, only printed.
std::string DescribeCost(const TimedCall& candidate, const TimedCall* scalar);

// The entries of the kernel table, in table order: the test's name, the entry, the check
// that holds a level to the scalar twin, and the call the cost figure times.
#define VP_KERNEL_TWINS(X)                                                                \
    X(FrameCopy, frameCopy, CheckIntraKernel, TimeIntraKernel)                            \
    X(LineInterpolate, lineInterpolate, CheckIntraKernel, TimeIntraKernel)                \
    X(Blend, blend, CheckIntraKernel, TimeIntraKernel)                                    \
    X(BlockAdaptive, blockAdaptive, CheckBlockAdaptive, TimeBlockAdaptive)                \
    X(PixelAdaptive, pixelAdaptive, CheckPixelAdaptive, TimePixelAdaptive)                \
    X(Split, split, CheckSplit, TimeSplit)                                                \
    X(Luma, luma, CheckLuma, TimeLuma)                                                    \
    X(Chroma, chroma, CheckChroma, TimeChroma)                                            \
    X(Pack, pack, CheckPack, TimePack)                                                    \
    X(PackLine, packLine, CheckPackLine, TimePackLine)                                    \
    X(MotionSplit, motionSplit, CheckMotionSplit, TimeMotionSplit)                        \
    X(MotionSearch, motionSearch, CheckMotionSearch, TimeMotionSearch)                    \
    X(MotionLine, motionLine, CheckMotionLine, TimeMotionLine)

// The entries with a form per packing (kernels/packing.h), run a second time on the UYVY
// tables, against the UYVY scalar twin, by the same checks.
#define VP_UYVY_KERNEL_TWINS(X)                                           \
    X(PixelAdaptiveUyvy, pixelAdaptive, CheckPixelAdaptive, TimePixelAdaptive) \
    X(SplitUyvy, split, CheckSplit, TimeSplit)                            \
    X(PackUyvy, pack, CheckPack, TimePack)                                \
    X(PackLineUyvy, packLine, CheckPackLine, TimePackLine)                \
    X(MotionSplitUyvy, motionSplit, CheckMotionSplit, TimeMotionSplit)

// The check and the timed call of each row, defined in the family's twins file.
#define VP_DECLARE_TWIN(Test, entry, check, time)                                           \
    void check(decltype(vp::KernelTable::entry) scalar, decltype(vp::KernelTable::entry) candidate, \
               TwinCount& count);                                                           \
    TimedCall time(decltype(vp::KernelTable::entry) kernel);
VP_KERNEL_TWINS(VP_DECLARE_TWIN)
#undef VP_DECLARE_TWIN

// Runs check(scalar, candidate, count) for each level with a kernel of its own in `entry`
// of the tables of `packing`, and prints its verdict and cost beside the scalar twin's own cost.
template <typename Fn, typename Check, typename Time>
void CheckEveryLevel(const char* name, Fn vp::KernelTable::*entry, Check check, Time time,
                     vp::Packing packing = vp::Packing::kYuyv) {
    const Fn scalar = KernelTableAt(0, packing).*entry;
    const TimedCall scalarCall = time(scalar);
    std::printf("%-18s %-7s the twin; %s\n", name, "scalar", DescribeCost(scalarCall, nullptr).c_str());
    std::vector<std::pair<const char*, Fn>> checked = {{"scalar", scalar}};
    for (const CpuLevel& level : CpuLevels()) {
        if (level.flag == 0) continue;
        if (!HasLevel(level)) {
            std::printf("%-18s %-7s %s\n", name, level.name,
                        DetectedLevel(level) ? "above the run's level" : "not on this processor");
            continue;
        }
        const Fn candidate = KernelTableAt(level.mask, packing).*entry;
        const char* same = nullptr;
        for (const auto& c : checked) {
            if (c.second == candidate) same = c.first;
        }
        if (same != nullptr) {
            std::printf("%-18s %-7s the %s kernel\n", name, level.name, same);
            continue;
        }
        checked.emplace_back(level.name, candidate);
        TwinCount count(std::string(name) + " " + level.name);
        check(scalar, candidate, count);
        std::printf("%-18s %-7s %d cases, %s; %s\n", name, level.name, count.cases(),
                    count.failures() == 0 ? "all as the scalar twin" : "FAILED",
                    DescribeCost(time(candidate), &scalarCall).c_str());
        std::fflush(stdout);
    }
}

}  // namespace vptest

#endif  // VP_TESTS_TWINS_TWINS_H
