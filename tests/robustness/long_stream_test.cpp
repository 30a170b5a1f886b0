// SPDX-License-Identifier: MIT
// Long streams at 1920x1080 in every mode, at frame rate and at field rate (each frame
// twice, bottom field first): every frame succeeds, no heap request is made after the
// first frames of a reset (no allocation per frame, so no growth in memory),
// the stateful modes count every frame, and nothing is written outside the frame: the
// destination's line padding keeps its sentinel and guard pages surround both frames.
// The frame counter of the stateful modes wraps after 2^32 frames without overflowing.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "guarded_frame.h"
#include "heap_control.h"
#include "processor_access.h"
#include "stream_support.h"

namespace {

using vptest::GuardedFrame;
using vptest::HeapControl;

// Calls per mode and rate. The sanitizer build runs this too; the figure keeps the whole
// suite within a few minutes there.
constexpr int kStreamFrames = 300;
// The motion-compensated mode costs several times the others per frame at this size (its
// scalar twin ten times), so it runs a shorter stream, still many frames past the warm-up.
constexpr int kMotionStreamFrames = 40;
// Frames after a reset during which a stateful mode may still allocate its history.
constexpr int kWarmupFrames = 3;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSourcePitch = 2 * kWidth, kDestinationPitch = 2 * kWidth + 64;

// True when every byte between the end of one line and the start of the next still
// holds the sentinel.
bool PaddingUntouched(const GuardedFrame& f) {
    for (int r = 0; r + 1 < f.height(); ++r) {
        const uint8_t* pad = f.line(r) + f.lineBytes();
        for (int64_t x = 0; x < f.pitch() - f.lineBytes(); ++x) {
            if (pad[x] != vptest::kSentinel) return false;
        }
    }
    return true;
}

// A full HD stream allocates nothing per frame in every mode.
TEST(LongStream, NoAllocationPerFrame) {
    HeapControl heap;
    // A few distinct frames, handed over in turn, so that each frame differs from the
    // one before it.
    std::vector<GuardedFrame> sources;
    for (int i = 0; i < 5; ++i) {
        sources.emplace_back(kWidth, kHeight, kSourcePitch);
        vptest::FillStreamFrame(sources.back(), i);
    }
    for (const bool fieldRate : {false, true}) {
        const int callsPerFrame = fieldRate ? 2 : 1;
        for (int32_t mode : vptest::kAllModes) {
            const std::string name = vptest::ModeName(mode) + (fieldRate ? " at field rate" : "");
            vptest::Processor p(CreateVideoProcessor());
            ASSERT_NE(nullptr, p);
            CPelkDeinterlaceInspector in(p.get());
            p->SetFrameSize(kWidth, kHeight);
            ASSERT_EQ(DI_S_OK, vptest::SetMode(p.get(), mode));
            if (fieldRate) {
                const int32_t order = DI_FIELD_ORDER_BOTTOM_FIRST, rate = DI_OUTPUT_RATE_FIELD;
                ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_FIELD_ORDER, &order));
                ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_OUTPUT_RATE, &rate));
            }
            GuardedFrame dst(kWidth, kHeight, kDestinationPitch);
            uint64_t requestsAfterWarmup = 0;
            int failures = 0;
            const int calls = mode == DI_MODE_MOTION_COMPENSATED ? kMotionStreamFrames : kStreamFrames;
            for (int i = 0; i < calls; ++i) {
                const GuardedFrame& src = sources[static_cast<size_t>(i / callsPerFrame) % sources.size()];
                if (p->ProcessFrame(src.base(), dst.base(), src.pitch(), dst.pitch()) != DI_S_OK) ++failures;
                if (i + 1 == kWarmupFrames * callsPerFrame) requestsAfterWarmup = HeapControl::requests();
            }
            EXPECT_EQ(0, failures) << name;
            EXPECT_EQ(requestsAfterWarmup, HeapControl::requests())
                << name << ": heap requests after frame " << kWarmupFrames;
            if (vptest::IsStatefulMode(mode)) {
                for (int s = 0; s < callsPerFrame; ++s) {
                    EXPECT_EQ(calls / callsPerFrame, in.stream(s).frameCount) << name << " stream " << s;
                }
            }
            EXPECT_TRUE(PaddingUntouched(dst)) << name << ": write outside the frame's lines";
            EXPECT_EQ(DI_S_OK, p->FreeBuffers());
            EXPECT_TRUE(in.HoldsNoBuffer());
        }
    }
}

// Frame counter never overflows at the end of its range.
TEST(LongStream, CounterAtRangeEnd) {
    // The counter is set to just below the signed and the unsigned 32-bit limits, as
    // after 2^31 - 2 and 2^32 - 2 frames. Counting on wraps, never overflows (the
    // sanitizer build reports a signed overflow), and every frame still succeeds.
    const int w = 64, h = 16;
    std::vector<GuardedFrame> sources;
    for (int i = 0; i < 3; ++i) {
        sources.emplace_back(w, h, 2 * w);
        vptest::FillStreamFrame(sources.back(), i);
    }
    for (int32_t mode : vptest::kAllModes) {
        if (!vptest::IsStatefulMode(mode)) continue;
        for (const int32_t start : {INT32_MAX - 1, -2}) {
            vptest::Processor p(CreateVideoProcessor());
            CPelkDeinterlaceInspector in(p.get());
            p->SetFrameSize(w, h);
            vptest::SetMode(p.get(), mode);
            // History first, so that the counter is changed in the steady state.
            for (int i = 0; i < 3; ++i) {
                GuardedFrame dst(w, h, 2 * w);
                ASSERT_EQ(DI_S_OK, p->ProcessFrame(sources[i].base(), dst.base(), 2 * w, 2 * w));
            }
            in.frameCountRef() = start;
            uint32_t expected = static_cast<uint32_t>(start);
            for (int i = 0; i < 6; ++i) {
                GuardedFrame dst(w, h, 2 * w);
                EXPECT_EQ(DI_S_OK, p->ProcessFrame(sources[i % 3].base(), dst.base(), 2 * w, 2 * w))
                    << vptest::ModeName(mode) << " from " << start << ", frame " << i;
                ++expected;
                const int32_t count = in.frameCount();
                EXPECT_EQ(static_cast<int32_t>(expected), count) << vptest::ModeName(mode) << " from " << start;
            }
        }
    }
}

}  // namespace
