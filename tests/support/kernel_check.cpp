// SPDX-License-Identifier: MIT
#include "kernel_check.h"

#include <sstream>

namespace vptest {

// Compares frame kernels with a reference and probes which bytes a kernel writes, on guarded
// frames of chosen content, pitch and placement. The enums pick the fill and the pitches, and
// their names go into the failure text. Both checks return an empty string on success and
// otherwise describe the first failure they meet. The caller's generator is advanced by the random
// fills, so the order of calls decides the bytes a test sees.
const char* ContentName(Content c) {
    switch (c) {
        case Content::kRandom: return "random";
        case Content::kZero: return "all-0";
        case Content::kFull: return "all-255";
        case Content::kZeroOne: return "0/1";
        case Content::kNearFull: return "254/255";
        case Content::kSmoothRamp: return "ramp";
    }
    return "?";
}

// Writes only the lines' own bytes, so the padding keeps the frame's prefill.
void FillContent(GuardedFrame& f, Content c, std::mt19937& rng) {
    for (int r = 0; r < f.height(); ++r) {
        uint8_t* l = f.line(r);
        for (int64_t x = 0; x < f.lineBytes(); ++x) {
            switch (c) {
                case Content::kRandom: l[x] = static_cast<uint8_t>(rng()); break;
                case Content::kZero: l[x] = 0; break;
                case Content::kFull: l[x] = 255; break;
                case Content::kZeroOne: l[x] = static_cast<uint8_t>(rng() & 1); break;
                case Content::kNearFull: l[x] = static_cast<uint8_t>(254 + (rng() & 1)); break;
                case Content::kSmoothRamp: l[x] = static_cast<uint8_t>(x + 3 * r + (rng() & 3)); break;
            }
        }
    }
}

const char* PitchKindName(PitchKind k) {
    switch (k) {
        case PitchKind::kExact: return "exact";
        case PitchKind::kPadded: return "padded";
        case PitchKind::kOddPadded: return "odd-padded";
        case PitchKind::kNegative: return "negative";
        case PitchKind::kNegativePadded: return "negative-padded";
    }
    return "?";
}

int MakePitch(int width, PitchKind kind) {
    const int exact = 2 * width;
    switch (kind) {
        case PitchKind::kExact: return exact;
        // A multiple of 16, at least 48 above the exact pitch: width 5 gives (10 + 31) / 16 * 16 +
        // 32 = 64.
        case PitchKind::kPadded: return (exact + 16 + 15) / 16 * 16 + 32;
        // Twice the width is even, so adding 7 makes the pitch odd, and successive lines start at
        // differing alignments.
        case PitchKind::kOddPadded: return exact + 7;
        case PitchKind::kNegative: return -exact;
        case PitchKind::kNegativePadded: return -(exact + 48);
    }
    return exact;
}

std::string Describe(const Geometry& g) {
    std::ostringstream s;
    s << g.width << "x" << g.height << " src pitch " << PitchKindName(g.srcPitch) << " dst pitch "
      << PitchKindName(g.dstPitch);
    return s.str();
}

std::string CompareKernels(FrameKernel reference, FrameKernel candidate, const Geometry& g, bool inPlace,
                           Placement placement, Content content, std::mt19937& rng) {
    const int sp = MakePitch(g.width, g.srcPitch);
    const int dp = MakePitch(g.width, g.dstPitch);
    GuardedFrame src(g.width, g.height, sp, placement);
    FillContent(src, content, rng);
    // Taken before either kernel runs, so a write to the source by either one shows up, in its
    // padding too.
    const std::vector<uint8_t> srcBefore = src.Snapshot();
    std::string where = Describe(g) + (inPlace ? " in place" : "") + " content " + ContentName(content) +
                        (placement == Placement::kAgainstEnd ? " (guard after)" : " (guard before)");
    if (inPlace) {
        GuardedFrame a(g.width, g.height, sp, placement);
        GuardedFrame b(g.width, g.height, sp, placement);
        a.CopyFrom(src);
        b.CopyFrom(src);
        // In place, one buffer serves as source and destination, so both pitches are the source
        // pitch and g.dstPitch has no effect on the run. Each kernel gets its own copy, since the
        // first run overwrites its input.
        reference(a.base(), a.base(), g.width, g.height, sp, sp);
        candidate(b.base(), b.base(), g.width, g.height, sp, sp);
        const std::string diff = DescribeDifference(a, b);
        return diff.empty() ? diff : where + ": " + diff;
    }
    GuardedFrame a(g.width, g.height, dp, placement);
    GuardedFrame b(g.width, g.height, dp, placement);
    reference(src.base(), a.base(), g.width, g.height, sp, dp);
    candidate(src.base(), b.base(), g.width, g.height, sp, dp);
    std::string diff = DescribeDifference(a, b);
    if (!diff.empty()) return where + ": " + diff;
    diff = DescribeChange(srcBefore, src);
    return diff.empty() ? diff : where + ": source changed: " + diff;
}

// A written byte gets the same value in both runs, while an untouched one keeps 0x00 in one and
// 0xFF in the other. This needs a kernel whose output depends on the source alone, not on what the
// destination held.
std::string CheckCoverage(FrameKernel kernel, int width, int height, std::mt19937& rng) {
    const int sp = MakePitch(width, PitchKind::kPadded);
    const int dp = MakePitch(width, PitchKind::kOddPadded);
    GuardedFrame src(width, height, sp);
    FillContent(src, Content::kRandom, rng);
    GuardedFrame low(width, height, dp, Placement::kAgainstEnd, 0x00);
    GuardedFrame high(width, height, dp, Placement::kAgainstEnd, 0xFF);
    kernel(src.base(), low.base(), width, height, sp, dp);
    kernel(src.base(), high.base(), width, height, sp, dp);
    std::ostringstream s;
    for (int r = 0; r < height; ++r) {
        for (int64_t x = 0; x < low.lineBytes(); ++x) {
            if (low.line(r)[x] != high.line(r)[x]) {
                s << width << "x" << height << ": line " << r << " byte " << x << " not written";
                return s.str();
            }
        }
        // The last line has no padding to inspect: the guard page follows its final byte, and
        // reading on would fault.
        if (r + 1 < height) {
            for (int64_t x = low.lineBytes(); x < dp; ++x) {
                // A single value can't equal both prefills, so a padding byte given the same value
                // in both runs fails at least one test.
                if (low.line(r)[x] != 0x00 || high.line(r)[x] != 0xFF) {
                    s << width << "x" << height << ": padding byte " << x << " after line " << r << " written";
                    return s.str();
                }
            }
        }
    }
    return std::string();
}

}  // namespace vptest
