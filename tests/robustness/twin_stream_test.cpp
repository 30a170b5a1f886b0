// SPDX-License-Identifier: MIT
// Whole streams through a processor limited to the scalar kernels and through one with
// the SIMD kernels: in every mode, at sizes on and off each mode's grid, at every kind of
// pitch and with the frames the right way up and upside down (a field order set, field
// rate), the two must give the same bytes and the same results frame by frame.
// The fuzzer makes the same comparison on random call sequences; the cases it found
// are kept here as fixed streams.
#include <gtest/gtest.h>

#include <string>

#include "cpu_mask.h"
#include "guarded_frame.h"
#include "stream_support.h"

namespace {

using vptest::GuardedFrame;

struct StreamCase {
    int width, height;
    int sourcePitch, destinationPitch;  // negative: a bottom-up frame
    bool inPlace;                       // the destination is the source frame
};

std::string Describe(int32_t mode, const StreamCase& c) {
    return vptest::ModeName(mode) + ", " + std::to_string(c.width) + " x " + std::to_string(c.height) + ", pitches " +
           std::to_string(c.sourcePitch) + " " + std::to_string(c.destinationPitch) + (c.inPlace ? ", in place" : "");
}

// Scalar and SIMD processors give the same streams.
TEST(TwinStreams, ScalarAndSimd) {
    const StreamCase cases[] = {
        {64, 16, 128, 128, false}, {48, 12, -96, -112, false}, {48, 12, -96, -96, true},  {64, 16, -128, 128, false},
        {32, 8, 96, 80, false},    {80, 10, 176, -160, false}, {33, 9, 72, 66, false},    {40, 12, 80, 80, true},
        {64, 16, 131, 133, false}, {16, 4, 32, 32, false},     {96, 6, -225, 192, false},
    };
    for (const vptest::FieldSetting& setting : vptest::kFieldSettings) {
        for (int32_t mode : vptest::kAllModes) {
            for (const StreamCase& c : cases) {
                const int sp = c.sourcePitch, dp = c.inPlace ? c.sourcePitch : c.destinationPitch;
                vptest::Processor simd(CreateVideoProcessor()), scalar;
                {
                    const vptest::ScopedCpuMask scalarOnly(0);
                    scalar.reset(CreateVideoProcessor());
                }
                for (CPelkBaseVideoProcessor* p : {simd.get(), scalar.get()}) {
                    p->SetFrameSize(c.width, c.height);
                    vptest::SetMode(p, mode);
                    EXPECT_TRUE(vptest::ApplyFieldSetting(p, setting));
                }
                const std::string where = Describe(mode, c) + setting.name;
                for (int i = 0; i < 6; ++i) {
                    GuardedFrame srcA(c.width, c.height, sp), srcB(c.width, c.height, sp);
                    GuardedFrame dstA(c.width, c.height, dp), dstB(c.width, c.height, dp);
                    vptest::FillStreamFrame(srcA, i);
                    srcB.CopyFrom(srcA);
                    GuardedFrame& outA = c.inPlace ? srcA : dstA;
                    GuardedFrame& outB = c.inPlace ? srcB : dstB;
                    const int32_t a = simd->ProcessFrame(srcA.base(), outA.base(), sp, dp);
                    const int32_t b = scalar->ProcessFrame(srcB.base(), outB.base(), sp, dp);
                    EXPECT_EQ(b, a) << where << ", frame " << i;
                    EXPECT_EQ("", vptest::DescribeDifference(outB, outA)) << where << ", frame " << i;
                }
            }
        }
    }
}

}  // namespace
