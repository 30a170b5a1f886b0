// The copy, line-interpolation and blend entries against their scalar twins: every width
// 1..100 and height 1..20 under four pitch pairs and six contents, in place, and video
// sizes with destinations aligned for streaming stores; whole allocations compared, the
// source untouched.
#include <string>

#include "kernel_check.h"
#include "twins.h"

namespace {

using namespace vptest;

const PitchKind kPitchPairs[][2] = {
    {PitchKind::kExact, PitchKind::kExact},
    {PitchKind::kPadded, PitchKind::kOddPadded},
    {PitchKind::kNegative, PitchKind::kNegativePadded},
    {PitchKind::kOddPadded, PitchKind::kNegative},
};
const Content kContents[] = {Content::kRandom, Content::kZero,     Content::kFull,
                             Content::kZeroOne, Content::kNearFull, Content::kSmoothRamp};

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

TEST(KernelTwins, FrameCopy) { CheckEveryLevel("frameCopy", &vp::KernelTable::frameCopy, CheckIntraKernel); }

TEST(KernelTwins, LineInterpolate) {
    CheckEveryLevel("lineInterpolate", &vp::KernelTable::lineInterpolate, CheckIntraKernel);
}

TEST(KernelTwins, Blend) { CheckEveryLevel("blend", &vp::KernelTable::blend, CheckIntraKernel); }

}  // namespace
