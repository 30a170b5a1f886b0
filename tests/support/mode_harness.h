// SPDX-License-Identifier: MIT
// Helpers for tests that drive a stateful mode through the processor: an owned
// processor set to a mode, the ways a host restarts a stream, a heap that refuses
// every request after a number of grants, clips run through a processor at changing
// pitches, and the sizes a mode leaves to the line interpolation.
#ifndef VP_TESTS_SUPPORT_MODE_HARNESS_H
#define VP_TESTS_SUPPORT_MODE_HARNESS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/aligned_alloc.h"
#include "cpu_mask.h"
#include "guarded_frame.h"
#include "heap_control.h"
#include "interface/VideoProcessor.h"
#include "kernels/intra/line_interpolate.h"
#include "processor_access.h"

namespace vptest {

struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};
using Processor = std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter>;

// A new processor of width x height in `mode`.
inline Processor NewModeProcessor(int32_t mode, int width, int height) {
    Processor p(CreateVideoProcessor());
    p->SetFrameSize(width, height);
    EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_MODE, &mode));
    return p;
}

// Each way a host restarts the stream of a processor of width x height in `mode`.
using HostReset = std::pair<const char*, std::function<void(CPelkBaseVideoProcessor*)>>;
inline std::vector<HostReset> HostResets(int32_t mode, int width, int height) {
    return {
        {"mode set again", [mode](CPelkBaseVideoProcessor* p) { p->SetProperty(DI_PROP_MODE, &mode); }},
        {"new size",
         [width, height](CPelkBaseVideoProcessor* p) {
             p->SetFrameSize(width, height + 2);
             p->SetFrameSize(width, height);
         }},
        {"FreeBuffers", [](CPelkBaseVideoProcessor* p) { p->FreeBuffers(); }},
        {"FreeBuffers and AllocateBuffers",
         [](CPelkBaseVideoProcessor* p) {
             p->FreeBuffers();
             p->AllocateBuffers();
         }},
    };
}

// Two random frames of width x height and what the line interpolation makes of the
// second, the output of the first frame after a reset.
struct ResetFrames {
    ResetFrames(int w, int h, std::mt19937& rng) : a(w, h, 2 * w), b(w, h, 2 * w), expected(w, h, 2 * w) {
        a.FillRandom(rng);
        b.FillRandom(rng);
        vp::LineInterpolateKernel_Scalar(b.base(), expected.base(), w, h, 2 * w, 2 * w);
    }
    GuardedFrame a, b, expected;
};

// A mode's checks on the processor's fields at one point of ExpectEveryResetRestarts,
// given the reset's name.
using ResetCheck = std::function<void(CPelkDeinterlaceInspector& in, const char* reset)>;

// For each reset, a fresh processor in `mode` takes frames a and b, then the reset
// (`beforeReset` checks the state it meets), then b again: that frame gives b's line
// interpolation and counts as the first (`afterFirst` checks the mode's fresh state).
// b once more finds nothing moving since, so every line is b's own, as the second frame.
inline void ExpectEveryResetRestarts(int32_t mode, const ResetFrames& f, const std::vector<HostReset>& resets,
                                     const ResetCheck& beforeReset, const ResetCheck& afterFirst) {
    const int w = f.a.width(), h = f.a.height();
    GuardedFrame out(w, h, 2 * w);
    for (const HostReset& reset : resets) {
        Processor p = NewModeProcessor(mode, w, h);
        CPelkDeinterlaceInspector in(p.get());
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(f.a.base(), out.base(), 2 * w, 2 * w));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(f.b.base(), out.base(), 2 * w, 2 * w));
        if (beforeReset) beforeReset(in, reset.first);
        reset.second(p.get());
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(f.b.base(), out.base(), 2 * w, 2 * w));
        EXPECT_EQ("", DescribeDifference(f.expected, out)) << reset.first;
        EXPECT_EQ(1, in.frameCount()) << reset.first;
        if (afterFirst) afterFirst(in, reset.first);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(f.b.base(), out.base(), 2 * w, 2 * w));
        EXPECT_EQ("", DescribeDifference(f.b, out)) << reset.first;
        EXPECT_EQ(2, in.frameCount()) << reset.first;
    }
}

// The three-frame modes (planar, motion-compensated) from their steady state through
// each reset: their planes and vectors are released, and b twice gives two
// line-interpolated first frames, counted 1 and 2 (`afterwards` checks the state then).
inline void ExpectThreeFrameModesRestart(const ResetFrames& f, const std::vector<HostReset>& resets,
                                         const ResetCheck& afterwards) {
    const int w = f.a.width(), h = f.a.height();
    GuardedFrame out(w, h, 2 * w);
    for (const int32_t mode : {DI_MODE_PLANAR_ADAPTIVE, DI_MODE_MOTION_COMPENSATED}) {
        for (const HostReset& reset : resets) {
            Processor p = NewModeProcessor(mode, w, h);
            CPelkDeinterlaceInspector in(p.get());
            for (const GuardedFrame* frame : {&f.a, &f.b, &f.a}) {
                ASSERT_EQ(DI_S_OK, p->ProcessFrame(frame->base(), out.base(), 2 * w, 2 * w));
            }
            reset.second(p.get());
            EXPECT_EQ(nullptr, in.prevPlanes().Y) << reset.first;
            EXPECT_EQ(nullptr, in.motionBlock()) << reset.first;
            for (int i = 1; i <= 2; ++i) {
                ASSERT_EQ(DI_S_OK, p->ProcessFrame(f.b.base(), out.base(), 2 * w, 2 * w));
                EXPECT_EQ("", DescribeDifference(f.expected, out)) << reset.first << " mode " << mode;
                EXPECT_EQ(i, in.frameCount()) << reset.first;
            }
            if (afterwards) afterwards(in, reset.first);
        }
    }
}

// A property's value, expecting GetProperty to accept the id.
inline int32_t Get(CPelkBaseVideoProcessor* p, int32_t id) {
    int32_t v = -12345;
    EXPECT_EQ(DI_S_OK, p->GetProperty(id, &v)) << id;
    return v;
}

// While it lives, the library's heap grants `allowed` requests and refuses the rest.
class LimitHeap {
public:
    explicit LimitHeap(int allowed) { HeapControl::FailFrom(static_cast<uint64_t>(allowed) + 1); }

private:
    HeapControl heap_;
};

// A frame's lines one after another, without the padding of its pitch.
inline std::vector<uint8_t> Lines(const GuardedFrame& f) {
    std::vector<uint8_t> bytes;
    for (int r = 0; r < f.height(); ++r) bytes.insert(bytes.end(), f.line(r), f.line(r) + f.lineBytes());
    return bytes;
}

// The whole output of a stream, frame by frame.
using Stream = std::vector<std::vector<uint8_t>>;

// A clip of `frames` frames at exact pitches: the first random, each next one made from
// the one before by `next(before, next, index)`.
inline std::vector<GuardedFrame> MakeClip(
    int w, int h, int frames, std::mt19937& rng,
    const std::function<void(const GuardedFrame& before, GuardedFrame& next, int index)>& next) {
    std::vector<GuardedFrame> clip;
    clip.emplace_back(w, h, 2 * w);
    clip.back().FillRandom(rng);
    for (int i = 1; i < frames; ++i) {
        clip.emplace_back(w, h, 2 * w);
        next(clip[i - 1], clip.back(), i);
    }
    return clip;
}

struct StreamRun {
    int pitchSeed = 0;  // 0: exact pitches throughout; otherwise pitches change every frame
    bool inPlace = false;
    bool scalarOnly = false;
};

// "pitches 2 in place 0 scalar 1", for failure messages.
inline std::string DescribeRun(const StreamRun& run) {
    return "pitches " + std::to_string(run.pitchSeed) + " in place " + std::to_string(run.inPlace) + " scalar " +
           std::to_string(run.scalarOnly);
}

// The clip through a processor in `mode`, each frame in fresh guarded frames at the run's
// pitches (the source against alternate ends of its pages), with the kernel tables capped
// at scalar for a scalar run. A separate source must come through unwritten; after each
// frame `check(processor, frame index, that frame's source)` adds the mode's own checks.
inline Stream RunModeStream(
    int32_t mode, const std::vector<GuardedFrame>& clip, const StreamRun& how,
    const std::function<void(CPelkBaseVideoProcessor*, size_t, const GuardedFrame&)>& check = nullptr) {
    const int w = clip[0].width(), h = clip[0].height();
    const ScopedCpuMask mask(how.scalarOnly ? 0u : ~0u);
    Processor p = NewModeProcessor(mode, w, h);
    Stream outputs;
    const int pitches[] = {2 * w, 2 * w + 16, -2 * w, 2 * w + 5, -(2 * w + 32), 4 * w};
    for (size_t i = 0; i < clip.size(); ++i) {
        const int sp = how.pitchSeed ? pitches[(i * 5 + how.pitchSeed) % 6] : 2 * w;
        const int dp = how.pitchSeed ? pitches[(i * 7 + how.pitchSeed + 1) % 6] : 2 * w;
        GuardedFrame src(w, h, sp, (i & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd);
        src.CopyFrom(clip[i]);
        GuardedFrame separate(w, h, dp);
        GuardedFrame& dst = how.inPlace ? src : separate;
        EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), sp, how.inPlace ? sp : dp));
        if (check) check(p.get(), i, clip[i]);
        if (!how.inPlace) {
            EXPECT_EQ(Lines(clip[i]), Lines(src)) << "the source is not written";
        }
        outputs.push_back(Lines(dst));
    }
    return outputs;
}

// Each run of the clip through `mode` gives `reference`, frame by frame.
inline void ExpectRunsGive(const Stream& reference, int32_t mode, const std::vector<GuardedFrame>& clip,
                           const std::vector<StreamRun>& runs,
                           const std::function<void(CPelkBaseVideoProcessor*, size_t, const GuardedFrame&)>& check =
                               nullptr) {
    for (const StreamRun& run : runs) {
        const Stream actual = RunModeStream(mode, clip, run, check);
        for (size_t i = 0; i < clip.size(); ++i) {
            EXPECT_EQ(reference[i], actual[i]) << clip[0].width() << "x" << clip[0].height() << " frame " << i << " "
                                               << DescribeRun(run);
        }
    }
}

// Sizes `mode` does not run at: three frames each get the line interpolation, at a padded
// source pitch and a negative destination pitch, and the processor keeps no frame
// counter and no frame copy.
inline void ExpectLineInterpolationOnly(int32_t mode, const std::vector<std::pair<int, int>>& sizes,
                                        std::mt19937& rng) {
    for (const auto& s : sizes) {
        const int w = s.first, h = s.second;
        Processor p = NewModeProcessor(mode, w, h);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame src(w, h, 2 * w + 3), expected(w, h, -2 * w), out(w, h, -2 * w);
        for (int frame = 0; frame < 3; ++frame) {
            src.FillRandom(rng);
            vp::LineInterpolateKernel_Scalar(src.base(), expected.base(), w, h, src.pitch(), -2 * w);
            EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), out.base(), src.pitch(), -2 * w));
            EXPECT_EQ("", DescribeDifference(expected, out)) << w << "x" << h << " frame " << frame;
            EXPECT_EQ(0, in.frameCount());
            EXPECT_EQ(nullptr, in.prevFrame());
            EXPECT_EQ(nullptr, in.workFrame());
        }
    }
}

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_MODE_HARNESS_H
