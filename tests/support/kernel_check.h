// SPDX-License-Identifier: MIT
// Checks shared by the kernel tests: a kernel of the common signature against its twin
// on guarded frames, and a coverage probe that finds every byte a kernel writes.
#ifndef VP_TESTS_SUPPORT_KERNEL_CHECK_H
#define VP_TESTS_SUPPORT_KERNEL_CHECK_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "guarded_frame.h"

namespace vptest {

using FrameKernel = void (*)(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                             int dstPitch);

enum class Content { kRandom, kZero, kFull, kZeroOne, kNearFull, kSmoothRamp };
const char* ContentName(Content c);
void FillContent(GuardedFrame& f, Content c, std::mt19937& rng);

// Pitches a test geometry takes: exact, padded (also to an odd count), negative.
enum class PitchKind { kExact, kPadded, kOddPadded, kNegative, kNegativePadded };
const char* PitchKindName(PitchKind k);
int MakePitch(int width, PitchKind kind);

struct Geometry {
    int width;
    int height;
    PitchKind srcPitch;
    PitchKind dstPitch;
};
std::string Describe(const Geometry& g);

// Runs `reference` and `candidate` on the same source into two sentinel-filled guarded
// destinations (or, in place, each on its own copy of the source) and returns an empty
// string when both allocations are identical and the source is unchanged.
std::string CompareKernels(FrameKernel reference, FrameKernel candidate, const Geometry& g, bool inPlace,
                           Placement placement, Content content, std::mt19937& rng);

// Runs `kernel` twice into destinations prefilled with 0x00 and 0xFF. Returns an empty
// string when it wrote exactly the first 2 x width bytes of every line 0..height-1 and
// no padding byte.
std::string CheckCoverage(FrameKernel kernel, int width, int height, std::mt19937& rng);

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_KERNEL_CHECK_H
