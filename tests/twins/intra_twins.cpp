// SPDX-License-Identifier: MIT
// The copy, line-interpolation and blend entries against their scalar twins: every width
// 1..100 and height 1..20 under four pitch pairs and six contents, in place, and video
// sizes with destinations aligned for streaming stores; whole allocations compared, the
// source untouched.
#include <memory>
#include <string>
#include <vector>

#include "kernel_check.h"
#include "twins.h"

namespace vptest {

namespace {

const PitchKind kPitchPairs[][2] = {
    {PitchKind::kExact, PitchKind::kExact},
    {PitchKind::kPadded, PitchKind::kOddPadded},
    {PitchKind::kNegative, PitchKind::kNegativePadded},
    {PitchKind::kOddPadded, PitchKind::kNegative},
};
const Content kContents[] = {Content::kRandom, Content::kZero,     Content::kFull,
                             Content::kZeroOne, Content::kNearFull, Content::kSmoothRamp};

}  // namespace

void CheckIntraKernel(vp::KernelFn scalar, vp::KernelFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    int run = 0;
    for (int w = 1; w <= 100 && !count.Enough(); ++w) {
        for (int h = 1; h <= 20 && !count.Enough(); ++h) {
            for (const auto& pitches : kPitchPairs) {
                const Geometry g{w, h, pitches[0], pitches[1]};
                const Content content = kContents[run % 6];
                const Placement placement = (run & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                ++run;
                count.Add(CompareKernels(scalar, candidate, g, false, placement, content, rng));
            }
            const Geometry same{w, h, PitchKind::kPadded, PitchKind::kPadded};
            count.Add(CompareKernels(scalar, candidate, same, true, Placement::kAgainstEnd, Content::kRandom, rng));
        }
    }
    const int sizes[][2] = {{720, 576}, {1920, 1080}, {720, 575}, {1920, 1}, {1, 1080}, {100, 576}, {721, 17}};
    for (const auto& s : sizes) {
        // Against the start, a padded or exact pitch that is a multiple of 16 leaves every
        // line 16-byte aligned, which large frames write with streaming stores.
        for (const Placement placement : {Placement::kAgainstEnd, Placement::kAgainstStart}) {
            for (const auto& pitches : kPitchPairs) {
                const Geometry g{s[0], s[1], pitches[0], pitches[1]};
                count.Add(CompareKernels(scalar, candidate, g, false, placement, Content::kRandom, rng));
            }
        }
        const Geometry aligned{s[0], s[1], PitchKind::kPadded, PitchKind::kPadded};
        count.Add(CompareKernels(scalar, candidate, aligned, true, Placement::kAgainstStart, Content::kRandom, rng));
        const Geometry same{s[0], s[1], PitchKind::kNegativePadded, PitchKind::kNegativePadded};
        count.Add(CompareKernels(scalar, candidate, same, true, Placement::kAgainstStart, Content::kRandom, rng));
    }
}

TimedCall TimeIntraKernel(vp::KernelFn kernel) {
    constexpr int w = kTimedWidth, h = kTimedHeight, pitch = 2 * w;
    auto frames = std::make_shared<std::vector<uint8_t>>(2 * static_cast<size_t>(pitch) * h);
    std::mt19937 rng(1);
    for (uint8_t& b : *frames) b = static_cast<uint8_t>(rng());
    return {[frames, kernel] {
                kernel(frames->data(), frames->data() + static_cast<size_t>(pitch) * h, w, h, pitch, pitch);
            },
            int64_t{pitch} * h, kTimedSize};
}

}  // namespace vptest
