// SPDX-License-Identifier: MIT
// The planar mode over streams of frames: the frame history and its one frame of delay,
// resets, refused frames, in-place and bottom-up frames, sizes it does not cover, the
// SIMD mode against the scalar one, and outputs stated for it. Every frame lies against
// guard pages and every destination is compared whole, padding included.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/aligned_alloc.h"
#include "cpu_mask.h"
#include "guarded_frame.h"
#include "heap_control.h"
#include "interface/VideoProcessor.h"
#include "kernel_check.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/split_packed_frame.h"
#include "mode_harness.h"
#include "processor_access.h"

namespace {

using namespace vptest;

// The processor comes from a heap that grants every request here, so it is never null.
Processor PlanarProcessor(int width, int height) { return NewModeProcessor(DI_MODE_PLANAR_ADAPTIVE, width, height); }

// A packed frame held at pitch 2 x width.
using Packed = std::vector<uint8_t>;

// Frame `index` of a clip: a still textured half, a bar moving 5 pixels a frame whose odd
// lines are a field later, and noise, so that the rule sees still, moving and combed areas.
Packed StreamFrame(int width, int height, int index, uint32_t seed) {
    std::mt19937 rng(seed * 7919u + static_cast<uint32_t>(index));
    Packed f(static_cast<size_t>(2 * width) * height);
    for (int r = 0; r < height; ++r) {
        const int t = 2 * index + (r & 1);
        for (int x = 0; x < 2 * width; ++x) {
            const int pixel = x / 2;
            uint8_t v = static_cast<uint8_t>(40 + ((pixel * 3 + r * 5) & 63));
            if (pixel >= width / 2 && ((pixel + 5 * t / 2) / 6) % 3 == 0) v = 220;
            if ((rng() & 7) == 0) v = static_cast<uint8_t>(v + (rng() & 15));
            f[static_cast<size_t>(r) * 2 * width + x] = v;
        }
    }
    return f;
}

std::vector<Packed> Clip(int width, int height, int frames, uint32_t seed) {
    std::vector<Packed> clip;
    for (int i = 0; i < frames; ++i) clip.push_back(StreamFrame(width, height, i, seed));
    return clip;
}

void Put(GuardedFrame& f, const Packed& p) {
    for (int r = 0; r < f.height(); ++r) memcpy(f.line(r), &p[static_cast<size_t>(r) * f.lineBytes()], f.lineBytes());
}

Packed LineInterpolated(const Packed& src, int w, int h) {
    Packed out(src.size());
    vp::LineInterpolateKernel_Scalar(src.data(), out.data(), w, h, 2 * w, 2 * w);
    return out;
}

// The planes of one frame as the split gives them.
struct Planes {
    Planes(const Packed& p, int w, int h)
        : y(static_cast<size_t>(w) * h), u(y.size() / 2), v(y.size() / 2 + 4 * static_cast<size_t>(w)) {
        vp::SplitPackedFrame_Scalar(p.data(), y.data(), u.data(), v.data(), w, h, 2 * w, vp::kWholeFrame);
    }
    std::vector<uint8_t> y, u, v;
};

// What the mode outputs for frame `current` between `previous` and `next`, built from the
// scalar kernels on planes split afresh from the three frames.
Packed Deinterlaced(const Packed& previous, const Packed& current, const Packed& next, int w, int h) {
    const Planes p(previous, w, h), c(current, w, h), n(next, w, h);
    std::vector<uint8_t> luma(c.y.size()), chroma(c.u.size());
    vp::InterpolateLumaPlane_Scalar(luma.data(), p.y.data(), c.y.data(), n.y.data(), w, h, vp::kWholeFrame);
    vp::InterpolateChromaPlane_Scalar(chroma.data(), p.u.data(), c.u.data(), n.u.data(), w / 2, h, vp::kWholeFrame);
    Packed out(current.size());
    vp::PackPlanarFrame_Scalar(out.data(), p.v.data(), c.v.data(), n.v.data(), luma.data(), chroma.data(), w / 2, h,
                               2 * w, vp::kWholeFrame);
    if (h & 1) {
        const size_t r = static_cast<size_t>(h - 3);
        vp::PackPlanarLine_Scalar(&out[r * 2 * w], &c.y[r * w], &c.u[r * w / 2], &c.v[r * w / 2], w / 2);
    }
    return out;
}

// Expected output of the k-th frame (0-based) after a reset, given the clip so far.
Packed ExpectedOutput(const std::vector<Packed>& clip, size_t k, int w, int h) {
    if (k < 2) return LineInterpolated(clip[k], w, h);
    return Deinterlaced(clip[k - 2], clip[k - 1], clip[k], w, h);
}

// A sentinel-filled frame at `pitch` holding `p`: what a destination must look like.
std::unique_ptr<GuardedFrame> Expect(const Packed& p, int w, int h, int pitch) {
    auto f = std::make_unique<GuardedFrame>(w, h, pitch);
    Put(*f, p);
    return f;
}

std::string PlanesDiffer(const vp::PlaneSet& set, const Packed& frame, int w, int h) {
    const Planes want(frame, w, h);
    if (memcmp(set.Y, want.y.data(), want.y.size()) != 0) return "Y plane differs";
    if (memcmp(set.U, want.u.data(), want.u.size()) != 0) return "U plane differs";
    if (memcmp(set.V, want.v.data(), want.v.size()) != 0) return "V plane or tail lines differ";
    return "";
}

struct StreamGeometry {
    int width, height;
    PitchKind src, dst;
};

// Outputs the middle of three frames one call late.
TEST(PlanarMode, OutputsTheMiddleFrameOneCallLate) {
    const StreamGeometry geometries[] = {
        {32, 4, PitchKind::kExact, PitchKind::kExact},       {32, 5, PitchKind::kPadded, PitchKind::kOddPadded},
        {48, 6, PitchKind::kOddPadded, PitchKind::kPadded},  {64, 7, PitchKind::kExact, PitchKind::kPadded},
        {80, 9, PitchKind::kPadded, PitchKind::kExact},      {720, 576, PitchKind::kPadded, PitchKind::kExact},
        {96, 15, PitchKind::kNegative, PitchKind::kNegativePadded},
    };
    for (const StreamGeometry& g : geometries) {
        const int w = g.width, h = g.height;
        const int frames = w > 100 ? 4 : 7;
        const std::vector<Packed> clip = Clip(w, h, frames, TestSeed());
        Processor p = PlanarProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        const int sp = MakePitch(w, g.src), dp = MakePitch(w, g.dst);
        for (int k = 0; k < frames; ++k) {
            const std::string where = std::to_string(w) + "x" + std::to_string(h) + " frame " + std::to_string(k + 1);
            GuardedFrame src(w, h, sp, (k & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd);
            GuardedFrame dst(w, h, dp, (k & 1) ? Placement::kAgainstEnd : Placement::kAgainstStart);
            Put(src, clip[k]);
            const std::vector<uint8_t> srcBefore = src.Snapshot();
            ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), sp, dp)) << where;
            ASSERT_EQ("", DescribeDifference(*Expect(ExpectedOutput(clip, k, w, h), w, h, dp), dst)) << where;
            EXPECT_EQ("", DescribeChange(srcBefore, src)) << where << ": the source was written";
            EXPECT_EQ(k + 1, in.frameCount()) << where;
            // The history: the first two frames where they were stored, then the two latest.
            const std::string stored = k == 0 ? PlanesDiffer(in.prevPlanes(), clip[0], w, h)
                                              : PlanesDiffer(in.prevPlanes(), clip[k - 1], w, h) +
                                                    PlanesDiffer(in.curPlanes(), clip[k], w, h);
            EXPECT_EQ("", stored) << where;
            if (k < 2) continue;
            // Whatever the rule gives, the middle frame's even lines, its last two lines
            // and, at an odd height, line h - 3 come through unchanged, and so do the luma
            // and U bytes of line 1.
            const Packed& middle = clip[k - 1];
            for (int r = 0; r < h; ++r) {
                if (r % 2 == 1 && r < h - 2) continue;
                EXPECT_EQ(0, memcmp(dst.line(r), &middle[static_cast<size_t>(r) * 2 * w], 2 * w)) << where << " line " << r;
            }
            for (int b = 0; b < 2 * w; ++b) {
                if (b % 4 == 3) continue;
                ASSERT_EQ(middle[2 * w + b], dst.line(1)[b]) << where << " line 1 byte " << b;
            }
        }
    }
}

// Second frame is output twice and the newest waits for the next.
TEST(PlanarMode, SecondFrameComesOutTwice) {
    const int w = 64, h = 8;
    const std::vector<Packed> clip = Clip(w, h, 3, TestSeed());
    Processor p = PlanarProcessor(w, h);
    std::vector<Packed> outputs;
    for (const Packed& f : clip) {
        GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
        Put(src, f);
        p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w);
        outputs.emplace_back(dst.base(), dst.base() + 2 * w * h);
    }
    // Frame 2 is line-interpolated when it arrives and motion-adaptive when frame 3 does:
    // both keep its even lines.
    for (int r = 0; r < h - 2; r += 2) {
        EXPECT_EQ(0, memcmp(&outputs[1][r * 2 * w], &clip[1][r * 2 * w], 2 * w)) << "line " << r;
        EXPECT_EQ(0, memcmp(&outputs[2][r * 2 * w], &clip[1][r * 2 * w], 2 * w)) << "line " << r;
        EXPECT_NE(0, memcmp(&outputs[2][r * 2 * w], &clip[2][r * 2 * w], 2 * w)) << "frame 3 has not been shown";
    }
}

// In place gives the same frames as separate buffers.
TEST(PlanarMode, InPlaceMatchesSeparateBuffers) {
    for (const int h : {8, 9, 576}) {
        const int w = h > 100 ? 720 : 48;
        const std::vector<Packed> clip = Clip(w, h, 5, TestSeed());
        Processor separate = PlanarProcessor(w, h), inPlace = PlanarProcessor(w, h);
        ASSERT_TRUE(separate && inPlace);
        const int pitch = MakePitch(w, PitchKind::kPadded);
        for (size_t k = 0; k < clip.size(); ++k) {
            GuardedFrame src(w, h, pitch), dst(w, h, pitch), same(w, h, pitch);
            Put(src, clip[k]);
            Put(same, clip[k]);
            separate->ProcessFrame(src.base(), dst.base(), pitch, pitch);
            inPlace->ProcessFrame(same.base(), same.base(), pitch, pitch);
            ASSERT_EQ("", DescribeDifference(dst, same)) << "height " << h << " frame " << k + 1;
        }
    }
}

// Bottom up frames give the same pictures.
TEST(PlanarMode, BottomUpFramesGiveTheSamePictures) {
    const int w = 64, h = 11;
    const std::vector<Packed> clip = Clip(w, h, 5, TestSeed());
    Processor topDown = PlanarProcessor(w, h), bottomUp = PlanarProcessor(w, h);
    ASSERT_TRUE(topDown && bottomUp);
    for (size_t k = 0; k < clip.size(); ++k) {
        GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w + 16);
        GuardedFrame srcUp(w, h, -2 * w - 32), dstUp(w, h, -2 * w);
        Put(src, clip[k]);
        Put(srcUp, clip[k]);
        topDown->ProcessFrame(src.base(), dst.base(), src.pitch(), dst.pitch());
        bottomUp->ProcessFrame(srcUp.base(), dstUp.base(), srcUp.pitch(), dstUp.pitch());
        for (int r = 0; r < h; ++r) {
            ASSERT_EQ(0, memcmp(dst.line(r), dstUp.line(r), 2 * w)) << "frame " << k + 1 << " line " << r;
        }
    }
}

bool HoldsNoPlane(const CPelkDeinterlaceInspector& in) {
    for (const vp::PlaneSet* s : {&in.prevPlanes(), &in.curPlanes(), &in.nextPlanes()}) {
        if (s->Y || s->U || s->V) return false;
    }
    return !in.lumaResult() && !in.chromaResult();
}

// A planar processor of width x height, its inspector and a clip of that size.
struct PlanarStream {
    PlanarStream(int width, int height, int frames, uint32_t seed)
        : w(width), h(height), clip(Clip(width, height, frames, seed)), p(PlanarProcessor(width, height)),
          in(p.get()) {}
    const int w, h;
    const std::vector<Packed> clip;
    Processor p;
    CPelkDeinterlaceInspector in;
};

// Runs `clip[from..to)` through the processor and checks each output against the model,
// counting frames from `first` (0-based) after the last reset.
void RunAndCheck(CPelkBaseVideoProcessor* p, const std::vector<Packed>& clip, size_t from, size_t to, int w, int h,
                 const char* what) {
    for (size_t k = from; k < to; ++k) {
        GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
        Put(src, clip[k]);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w)) << what;
        const std::vector<Packed> sinceReset(clip.begin() + static_cast<ptrdiff_t>(from), clip.begin() + static_cast<ptrdiff_t>(k) + 1);
        ASSERT_EQ("", DescribeDifference(*Expect(ExpectedOutput(sinceReset, k - from, w, h), w, h, 2 * w), dst))
            << what << ", frame " << k - from + 1 << " after the reset";
    }
}

// Every restart mid stream starts a fresh history.
TEST(PlanarMode, RestartStartsAFreshHistory) {
    const int w = 48, h = 10;
    const std::vector<Packed> clip = Clip(w, h, 8, TestSeed());
    for (const HostReset& reset : HostResets(DI_MODE_PLANAR_ADAPTIVE, w, h)) {
        Processor p = PlanarProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        RunAndCheck(p.get(), clip, 0, 4, w, h, reset.first);
        reset.second(p.get());
        EXPECT_EQ(0, in.frameCount()) << reset.first;
        EXPECT_TRUE(HoldsNoPlane(in)) << reset.first;
        RunAndCheck(p.get(), clip, 4, 8, w, h, reset.first);
    }
}

// Size change mid stream gives buffers of the new size.
TEST(PlanarMode, SizeChangeGivesBuffersOfTheNewSize) {
    PlanarStream stream(48, 10, 4, TestSeed());
    auto& [w, h, clip, p, in] = stream;
    RunAndCheck(p.get(), clip, 0, 4, w, h, "before");
    // The same size again keeps the history; a new size starts over with buffers of that
    // size (frames of the new size lie against guard pages).
    p->SetFrameSize(w, h);
    EXPECT_EQ(4, in.frameCount());
    const int w2 = 96, h2 = 7;
    const std::vector<Packed> clip2 = Clip(w2, h2, 4, TestSeed());
    p->SetFrameSize(w2, h2);
    EXPECT_EQ(0, in.frameCount());
    RunAndCheck(p.get(), clip2, 0, 4, w2, h2, "after the size change");
}

// A frame refused for lack of memory changes nothing.
TEST(PlanarMode, RefusedFrameChangesNothing) {
    const int w = 32, h = 6;
    const std::vector<Packed> clip = Clip(w, h, 4, TestSeed());
    // Whichever of the eleven requests fails, every block is released at once and the
    // frame is refused; the next frame, with memory back, is a first frame.
    for (uint64_t failAt = 1; failAt <= 11; ++failAt) {
        Processor p = PlanarProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w + 8);
        Put(src, clip[0]);
        const std::vector<uint8_t> before = dst.Snapshot();
        {
            HeapControl heap;
            HeapControl::FailRequests(failAt, failAt);
            EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(src.base(), dst.base(), src.pitch(), dst.pitch())) << failAt;
            EXPECT_EQ(11u, HeapControl::requests()) << "every buffer is asked for";
        }
        EXPECT_EQ("", DescribeChange(before, dst)) << "request " << failAt << " failed";
        EXPECT_EQ(0, in.frameCount());
        EXPECT_TRUE(HoldsNoPlane(in)) << "request " << failAt << " failed";
        RunAndCheck(p.get(), clip, 0, 4, w, h, "memory back");
    }

    // Mid-stream, after FreeBuffers: refused frames do not count, and the stream starts
    // again once memory is back.
    Processor p = PlanarProcessor(w, h);
    CPelkDeinterlaceInspector in(p.get());
    RunAndCheck(p.get(), clip, 0, 3, w, h, "before FreeBuffers");
    p->FreeBuffers();
    auto refuseAll = std::make_unique<LimitHeap>(0);
    for (int i = 0; i < 3; ++i) {
        GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
        Put(src, clip[3]);
        const std::vector<uint8_t> before = dst.Snapshot();
        EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w));
        EXPECT_EQ("", DescribeChange(before, dst));
        EXPECT_EQ(0, in.frameCount());
    }
    refuseAll.reset();
    RunAndCheck(p.get(), clip, 0, 4, w, h, "memory back after FreeBuffers");
}

// Sizes it does not cover get line interpolation and keep no history.
TEST(PlanarMode, UnsupportedSizesInterpolateAndKeepNoHistory) {
    const int sizes[][2] = {{16, 8}, {24, 8}, {33, 8}, {40, 9}, {100, 6}, {32, 3}, {32, 2}, {32, 1}, {720, 3}};
    std::mt19937 rng(TestSeed());
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        Processor p = PlanarProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        for (int k = 0; k < 4; ++k) {
            const int sp = MakePitch(w, PitchKind::kOddPadded), dp = MakePitch(w, PitchKind::kNegative);
            GuardedFrame src(w, h, sp), dst(w, h, dp), expected(w, h, dp);
            src.FillRandom(rng);
            vp::LineInterpolateKernel_Scalar(src.base(), expected.base(), w, h, sp, dp);
            EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dst.base(), sp, dp));
            ASSERT_EQ("", DescribeDifference(expected, dst)) << w << "x" << h << " frame " << k + 1;
            EXPECT_EQ(0, in.frameCount());
            EXPECT_TRUE(HoldsNoPlane(in)) << w << "x" << h;
        }
    }
}

// Frames with overlapping lines get line interpolation and leave the history.
TEST(PlanarMode, OverlappingLinesInterpolateAndLeaveTheHistory) {
    PlanarStream stream(64, 8, 4, TestSeed());
    auto& [w, h, clip, p, in] = stream;
    RunAndCheck(p.get(), clip, 0, 2, w, h, "before");
    std::mt19937 rng(TestSeed());
    const int cases[][2] = {{2 * w - 16, 2 * w}, {2 * w, -w}, {0, 2 * w}};
    for (const auto& c : cases) {
        // A frame whose lines overlap: built wide enough for the kernel's reach.
        GuardedFrame src(w, h, c[0] == 0 ? 2 * w : c[0]), dst(w, h, c[1] < 0 ? -c[1] : c[1]);
        src.FillRandom(rng);
        uint8_t* dstBase = c[1] < 0 ? dst.line(h - 1) : dst.base();
        GuardedFrame expectedFrame(w, h, c[1] < 0 ? -c[1] : c[1]);
        uint8_t* expectedBase = c[1] < 0 ? expectedFrame.line(h - 1) : expectedFrame.base();
        vp::LineInterpolateKernel_Scalar(src.base(), expectedBase, w, h, c[0], c[1]);
        EXPECT_EQ(DI_S_OK, p->ProcessFrame(src.base(), dstBase, c[0], c[1]));
        EXPECT_EQ("", DescribeDifference(expectedFrame, dst)) << "pitches " << c[0] << ", " << c[1];
        EXPECT_EQ(2, in.frameCount());
    }
    // The history goes on as if those frames had not come.
    for (size_t k = 2; k < clip.size(); ++k) {
        GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
        Put(src, clip[k]);
        p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w);
        ASSERT_EQ("", DescribeDifference(*Expect(ExpectedOutput(clip, k, w, h), w, h, 2 * w), dst)) << k + 1;
    }
}

// Frame count wraps into first and second frames again.
TEST(PlanarMode, CounterWraps) {
    PlanarStream stream(32, 8, 6, TestSeed());
    auto& [w, h, clip, p, in] = stream;
    RunAndCheck(p.get(), clip, 0, 3, w, h, "start");
    in.frameCountRef() = -1;  // 2^32 - 1 frames handled
    // Count 0: a steady-state frame on the history held; counts 1 and 2: stored and
    // line-interpolated as after a reset; then steady again.
    const Packed expected[] = {Deinterlaced(clip[1], clip[2], clip[3], w, h), LineInterpolated(clip[4], w, h),
                               LineInterpolated(clip[5], w, h)};
    for (int k = 0; k < 3; ++k) {
        GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
        Put(src, clip[3 + k]);
        p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w);
        ASSERT_EQ("", DescribeDifference(*Expect(expected[k], w, h, 2 * w), dst)) << "after the wrap, frame " << k;
        EXPECT_EQ(k, in.frameCount());
    }
    EXPECT_EQ("", PlanesDiffer(in.prevPlanes(), clip[4], w, h));
    EXPECT_EQ("", PlanesDiffer(in.curPlanes(), clip[5], w, h));
}

#if defined(VP_HAVE_SIMD)
TEST(PlanarMode, SimdModeMatchesTheScalarMode) {
    const StreamGeometry geometries[] = {{32, 4, PitchKind::kExact, PitchKind::kOddPadded},
                                         {48, 7, PitchKind::kNegative, PitchKind::kPadded},
                                         {720, 576, PitchKind::kPadded, PitchKind::kNegativePadded},
                                         {1920, 1080, PitchKind::kExact, PitchKind::kExact}};
    for (const StreamGeometry& g : geometries) {
        const int w = g.width, h = g.height;
        const std::vector<Packed> clip = Clip(w, h, 4, TestSeed());
        Processor simd = PlanarProcessor(w, h), scalar;
        {
            const ScopedCpuMask scalarOnly(0);
            scalar = PlanarProcessor(w, h);
        }
        ASSERT_TRUE(simd && scalar);
        const int sp = MakePitch(w, g.src), dp = MakePitch(w, g.dst);
        for (size_t k = 0; k < clip.size(); ++k) {
            GuardedFrame src(w, h, sp), a(w, h, dp), b(w, h, dp);
            Put(src, clip[k]);
            simd->ProcessFrame(src.base(), a.base(), sp, dp);
            scalar->ProcessFrame(src.base(), b.base(), sp, dp);
            ASSERT_EQ("", DescribeDifference(b, a)) << w << "x" << h << " frame " << k + 1;
        }
    }
}
#endif

TEST(PlanarMode, StillCombBecomesTheEvenField) {
    // Three identical frames, even lines 40, odd lines 200 in every byte. Interpolated
    // lines find the comb and become 40. Line 1 keeps its own Y and U (200); its V has the
    // temporal margin alone (0) and keeps 200 inside, the average 40 in the edge columns.
    // The last two lines are the source's own.
    const int w = 32, h = 8;
    Packed comb(static_cast<size_t>(2 * w) * h);
    for (int r = 0; r < h; ++r) memset(&comb[static_cast<size_t>(r) * 2 * w], (r & 1) ? 200 : 40, 2 * w);
    Processor p = PlanarProcessor(w, h);
    GuardedFrame src(w, h, 2 * w), dst(w, h, 2 * w);
    Put(src, comb);
    for (int k = 0; k < 3; ++k) p->ProcessFrame(src.base(), dst.base(), 2 * w, 2 * w);
    for (int r = 0; r < h; ++r) {
        for (int b = 0; b < 2 * w; ++b) {
            int expected = 40;
            if (r == h - 1) expected = 200;
            if (r == 1 && b % 4 != 3) expected = 200;
            if (r == 1 && b % 4 == 3 && b / 4 >= 4 && b / 4 < 12) expected = 200;
            ASSERT_EQ(expected, dst.line(r)[b]) << "line " << r << " byte " << b;
        }
    }
}

}  // namespace
