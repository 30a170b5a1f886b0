// The pixel-motion adaptive mode: the SSE2 kernel against its scalar twin over short
// streams with contents near every threshold, the motion values and decisions the mode
// promises, and the mode's life through the processor (first frames, resets, pitches,
// in place, unsupported sizes, missing buffers and refused allocations).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/cpu.h"
#include "cpu_mask.h"
#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/two_frame/pixel_adaptive.h"
#include "mode_harness.h"
#include "processor_access.h"

namespace {

using vptest::DescribeChange;
using vptest::DescribeDifference;
using vptest::GuardedBuffer;
using vptest::GuardedFrame;
using vptest::Placement;

uint8_t Avg(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }
uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// ---------------------------------------------------------------------------------------
// Kernel twins

// The frames and buffers one kernel works on, every piece against guard pages.
struct KernelRig {
    KernelRig(int w, int h, int copyPitch, int dstPitch, Placement placement)
        : width(w),
          height(h),
          copyPitch(copyPitch),
          current(w, h, copyPitch, placement),
          previous(w, h, copyPitch, placement),
          dst(w, h, dstPitch, placement),
          memory(static_cast<size_t>(w) * h, placement),
          diff(static_cast<size_t>(h) * (w + 2 * vp::kDiffMargin), placement),
          smooth(2 * static_cast<size_t>(w), placement) {
        // The smoothed rows keep the guard buffers' sentinel: the kernel writes each row
        // before it reads it.
        std::memset(memory.data(), 0, memory.size());
        std::memset(diff.data(), 0, diff.size());
    }

    vp::PixelAdaptiveBuffers Buffers() const {
        return {memory.data(), diff.data(), width + 2 * vp::kDiffMargin, smooth.data()};
    }

    void Run(vp::PixelAdaptiveFn kernel) {
        kernel(dst.base(), current.base(), previous.base(), width, height, copyPitch, dst.pitch(), Buffers());
    }

    int width, height, copyPitch;
    GuardedFrame current, previous, dst;
    GuardedBuffer memory, diff, smooth;
};

// How a new frame differs from the one before it, chosen to land the smoothed measure
// on both sides of the static threshold, and far from it.
enum class Change { kRandom, kNoise, kBands, kEdges, kStill };
const Change kChanges[] = {Change::kRandom, Change::kNoise, Change::kBands, Change::kEdges, Change::kStill};

void MakeNextFrame(const GuardedFrame& before, GuardedFrame& next, Change change, std::mt19937& rng) {
    const int64_t n = before.lineBytes();
    for (int r = 0; r < before.height(); ++r) {
        const uint8_t* b = before.line(r);
        uint8_t* d = next.line(r);
        // A band of lines shares one luma step of 14..19 around the threshold change 16/17.
        const int bandStep = 14 + static_cast<int>((r / 3 + (rng() & 1)) % 6);
        for (int64_t x = 0; x < n; ++x) {
            const bool luma = (x & 1) == 0;
            int v = b[x];
            switch (change) {
                case Change::kRandom: v = static_cast<uint8_t>(rng()); break;
                case Change::kNoise: v += luma ? static_cast<int>(rng() % 27) - 13 : static_cast<int>(rng() % 5) - 2; break;
                case Change::kBands: v += luma ? ((x / 32 + r / 3) % 3 == 0 ? bandStep : 0) : 0; break;
                case Change::kEdges: v += (luma && rng() % 23 == 0) ? 80 + static_cast<int>(rng() % 100) : 0; break;
                case Change::kStill: break;
            }
            // A step past either end of the range is taken the other way, so it keeps its size.
            if (v < 0 || v > 255) v = 2 * b[x] - v;
            d[x] = Clamp(v);
        }
    }
}

#if defined(VP_HAVE_SIMD)
std::string CompareBuffers(const char* what, const GuardedBuffer& a, const GuardedBuffer& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a.data()[i] != b.data()[i]) {
            return std::string(what) + " differs at byte " + std::to_string(i) + ": scalar " +
                   std::to_string(a.data()[i]) + ", SIMD " + std::to_string(b.data()[i]);
        }
    }
    return std::string();
}

// Starting memories: zero, near the threshold (decaying across it), anything.
enum class Memory { kZero, kNearThreshold, kRandom, kFull };

void FillMemory(GuardedBuffer& m, Memory kind, std::mt19937& rng) {
    for (size_t i = 0; i < m.size(); ++i) {
        switch (kind) {
            case Memory::kZero: m.data()[i] = 0; break;
            case Memory::kNearThreshold: m.data()[i] = static_cast<uint8_t>(8 + rng() % 24); break;
            case Memory::kRandom: m.data()[i] = static_cast<uint8_t>(rng()); break;
            case Memory::kFull: m.data()[i] = 255; break;
        }
    }
}

// Runs both twins over a stream of frames with the same starting state and compares
// the destination allocation, the memory, the map (margins included), the smoothed
// rows and the untouched copies after every frame.
std::string CompareOverStream(int w, int h, int copyPitch, int dstPitch, Placement placement, Memory memory,
                              std::mt19937& rng) {
    KernelRig scalar(w, h, copyPitch, dstPitch, placement), simd(w, h, copyPitch, dstPitch, placement);
    FillMemory(scalar.memory, memory, rng);
    std::memcpy(simd.memory.data(), scalar.memory.data(), scalar.memory.size());
    scalar.current.FillRandom(rng);
    const std::string where = std::to_string(w) + "x" + std::to_string(h) + " copy pitch " +
                              std::to_string(copyPitch) + " dst pitch " + std::to_string(dstPitch) + " memory " +
                              std::to_string(static_cast<int>(memory));
    for (int frame = 0; frame < 5; ++frame) {
        scalar.previous.CopyFrom(scalar.current);
        MakeNextFrame(scalar.previous, scalar.current, kChanges[(frame + static_cast<int>(rng() % 5)) % 5], rng);
        simd.previous.CopyFrom(scalar.previous);
        simd.current.CopyFrom(scalar.current);
        const std::vector<uint8_t> currentBefore = simd.current.Snapshot();
        const std::vector<uint8_t> previousBefore = simd.previous.Snapshot();
        scalar.Run(vp::PixelAdaptiveKernel_Scalar);
        simd.Run(vptest::BestKernelTable().pixelAdaptive);
        std::string diff = DescribeDifference(scalar.dst, simd.dst);
        if (diff.empty()) diff = CompareBuffers("motion memory", scalar.memory, simd.memory);
        if (diff.empty()) diff = CompareBuffers("difference map", scalar.diff, simd.diff);
        if (diff.empty()) diff = CompareBuffers("smoothed rows", scalar.smooth, simd.smooth);
        if (diff.empty()) diff = DescribeChange(currentBefore, simd.current);
        if (diff.empty()) diff = DescribeChange(previousBefore, simd.previous);
        if (!diff.empty()) return where + " frame " + std::to_string(frame) + ": " + diff;
    }
    return std::string();
}

TEST(PixelAdaptiveKernelTwins, AgreeOnSmallFramesAtEveryPitchAndMemory) {
    std::mt19937 rng(vptest::TestSeed() + 30);
    const Memory memories[] = {Memory::kZero, Memory::kNearThreshold, Memory::kRandom, Memory::kFull};
    int failures = 0, run = 0;
    for (int w = 16; w <= 96 && failures < 3; w += 16) {
        for (int h = 3; h <= 17 && failures < 3; ++h) {
            const int copyPitches[] = {2 * w, 2 * w + 32};
            const int dstPitches[] = {2 * w, 2 * w + 7, -2 * w, -(2 * w + 48)};
            for (int cp : copyPitches) {
                for (int dp : dstPitches) {
                    const Placement placement = (run & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                    const std::string diff = CompareOverStream(w, h, cp, dp, placement, memories[run % 4], rng);
                    ++run;
                    if (!diff.empty()) {
                        ADD_FAILURE() << diff;
                        ++failures;
                    }
                }
            }
        }
    }
}

TEST(PixelAdaptiveKernelTwins, AgreeOnVideoSizes) {
    std::mt19937 rng(vptest::TestSeed() + 31);
    const int sizes[][2] = {{720, 576}, {720, 575}, {1920, 1080}, {16, 1080}, {1920, 3}};
    for (const auto& s : sizes) {
        EXPECT_EQ("", CompareOverStream(s[0], s[1], 2 * s[0], 2 * s[0] + 16, Placement::kAgainstEnd,
                                        Memory::kNearThreshold, rng));
        EXPECT_EQ("", CompareOverStream(s[0], s[1], 2 * s[0] + 64, -2 * s[0], Placement::kAgainstStart,
                                        Memory::kZero, rng));
    }
}
#endif

// Runs `kernel` on a random pair into destinations prefilled with 0x00 and 0xFF: the
// lines it writes are exactly 0, the even lines, height - 2, and no padding byte.
TEST(PixelAdaptiveKernelTwins, WriteExactlyTheEvenLinesAndLineHeightMinusTwo) {
    std::mt19937 rng(vptest::TestSeed() + 32);
    std::vector<vp::PixelAdaptiveFn> kernels = {vp::PixelAdaptiveKernel_Scalar};
#if defined(VP_HAVE_SIMD)
    kernels.push_back(vptest::BestKernelTable().pixelAdaptive);
#endif
    for (vp::PixelAdaptiveFn kernel : kernels) {
        for (int h = 3; h <= 12; ++h) {
            const int w = 32, dp = 2 * w + 9;
            KernelRig low(w, h, 2 * w, dp, Placement::kAgainstEnd), high(w, h, 2 * w, dp, Placement::kAgainstEnd);
            low.current.FillRandom(rng);
            low.previous.FillRandom(rng);
            high.current.CopyFrom(low.current);
            high.previous.CopyFrom(low.previous);
            for (int r = 0; r < h; ++r) {
                const size_t bytes = static_cast<size_t>(r + 1 < h ? dp : 2 * w);  // padding but after the last
                std::memset(low.dst.line(r), 0x00, bytes);
                std::memset(high.dst.line(r), 0xFF, bytes);
            }
            low.Run(kernel);
            high.Run(kernel);
            for (int r = 0; r < h; ++r) {
                const bool written = (r % 2 == 0) || r == h - 2;
                for (int x = 0; x < 2 * w; ++x) {
                    ASSERT_EQ(written, low.dst.line(r)[x] == high.dst.line(r)[x])
                        << "height " << h << " line " << r << " byte " << x;
                }
                for (int x = 2 * w; r + 1 < h && x < dp; ++x) {
                    ASSERT_EQ(0x00, low.dst.line(r)[x]) << "padding after line " << r;
                    ASSERT_EQ(0xFF, high.dst.line(r)[x]) << "padding after line " << r;
                }
            }
        }
    }
}

#if defined(VP_HAVE_SIMD)
// The frame-and-field copy: every line into the copy, the odd ones into the destination,
// nothing else written, at any size and pitch, in place too.
std::string CompareCopyKernels(int w, int h, int sp, int cp, int dp, bool inPlace, Placement placement,
                               std::mt19937& rng) {
    GuardedFrame src(w, h, sp, placement);
    src.FillRandom(rng);
    const std::vector<uint8_t> srcBefore = src.Snapshot();
    GuardedFrame copyA(w, h, cp, placement), copyB(w, h, cp, placement);
    GuardedFrame dstA(w, h, inPlace ? sp : dp, placement), dstB(w, h, inPlace ? sp : dp, placement);
    if (inPlace) {
        dstA.CopyFrom(src);
        dstB.CopyFrom(src);
    }
    const int outPitch = inPlace ? sp : dp;
    vp::PixelAdaptiveCopyKernel_Scalar(inPlace ? dstA.base() : src.base(), copyA.base(), dstA.base(), w, h,
                                       sp, cp, outPitch);
    vptest::BestKernelTable().pixelAdaptiveCopy(inPlace ? dstB.base() : src.base(), copyB.base(), dstB.base(), w, h,
                                                sp, cp, outPitch);
    const std::string where = std::to_string(w) + "x" + std::to_string(h) + " pitches " + std::to_string(sp) +
                              "/" + std::to_string(cp) + "/" + std::to_string(dp) + (inPlace ? " in place" : "");
    std::string diff = DescribeDifference(copyA, copyB);
    if (diff.empty()) diff = DescribeDifference(dstA, dstB);
    if (diff.empty()) diff = DescribeChange(srcBefore, src);
    if (!diff.empty()) return where + ": " + diff;
    // The scalar result itself, padding included: the copy is the source; the odd lines
    // went out and nothing else (in place, the frame is unchanged).
    GuardedFrame expectedCopy(w, h, cp, placement), expectedDst(w, h, outPitch, placement);
    expectedCopy.CopyFrom(src);
    for (int r = 0; r < h; ++r) {
        if ((r & 1) || inPlace) std::memcpy(expectedDst.line(r), src.line(r), 2 * static_cast<size_t>(w));
    }
    diff = DescribeDifference(expectedCopy, copyA);
    if (diff.empty()) diff = DescribeDifference(expectedDst, dstA);
    return diff.empty() ? diff : where + ": " + diff;
}

TEST(PixelAdaptiveCopyKernelTwins, AgreeAtEverySizePitchAndInPlace) {
    std::mt19937 rng(vptest::TestSeed() + 33);
    int failures = 0, run = 0;
    for (int w = 1; w <= 70 && failures < 3; w += (w < 20 ? 1 : 7)) {
        for (int h = 1; h <= 9 && failures < 3; ++h) {
            const int sps[] = {2 * w, -(2 * w + 3), 2 * w + 32};
            const int cps[] = {(2 * w + 15) / 16 * 16, 2 * w + 5};
            const int dps[] = {2 * w, -2 * w, 2 * w + 9};
            for (int sp : sps) {
                for (int cp : cps) {
                    for (int dp : dps) {
                        const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                        std::string diff = CompareCopyKernels(w, h, sp, cp, dp, false, placement, rng);
                        if (diff.empty()) diff = CompareCopyKernels(w, h, sp, cp, dp, true, placement, rng);
                        if (!diff.empty()) {
                            ADD_FAILURE() << diff;
                            ++failures;
                        }
                    }
                }
            }
        }
    }
    // Large aligned frames take the streaming stores.
    for (const auto& s : {std::pair<int, int>{720, 576}, {1920, 1080}}) {
        const int n = 2 * s.first;
        EXPECT_EQ("", CompareCopyKernels(s.first, s.second, n, n, n, false, Placement::kAgainstStart, rng));
        EXPECT_EQ("", CompareCopyKernels(s.first, s.second, -n, n, -n - 16, false, Placement::kAgainstEnd, rng));
        EXPECT_EQ("", CompareCopyKernels(s.first, s.second, n + 32, n, n, true, Placement::kAgainstStart, rng));
    }
}
#endif

// ---------------------------------------------------------------------------------------
// The mode through the processor

using vptest::LimitHeap;
using vptest::Processor;
using vptest::Stream;
using vptest::StreamRun;

Processor NewPixelProcessor(int w, int h) { return vptest::NewModeProcessor(DI_MODE_PIXEL_ADAPTIVE, w, h); }

// A frame whose even lines, odd lines and chroma are far apart, so that every output
// byte shows which rule produced it: woven (the current line), interpolated (the odd
// lines around it) or the field copy.
void FillDistinctLines(GuardedFrame& f, int lumaShift) {
    for (int r = 0; r < f.height(); ++r) {
        for (int64_t x = 0; x < f.lineBytes(); ++x) {
            const int base = (r & 1) ? 40 + 3 * r % 50 : 150 + 5 * r % 60;
            const int chroma = (r & 1) ? 30 + (7 * r + x) % 20 : 220 - (3 * r + x) % 20;
            f.line(r)[x] = (x & 1) ? static_cast<uint8_t>(chroma) : Clamp(base + x % 7 + lumaShift);
        }
    }
}

// Interpolated pixel x (both bytes) of even line i of frame f.
bool IsInterpolated(const GuardedFrame& out, const GuardedFrame& f, int i, int x) {
    for (int k = 2 * x; k < 2 * x + 2; ++k) {
        if (out.line(i)[k] != Avg(f.line(i - 1)[k], f.line(i + 1)[k])) return false;
    }
    return true;
}
bool IsWoven(const GuardedFrame& out, const GuardedFrame& f, int i, int x) {
    return out.line(i)[2 * x] == f.line(i)[2 * x] && out.line(i)[2 * x + 1] == f.line(i)[2 * x + 1];
}

TEST(PixelAdaptiveMode, UniformLumaChangeGivesTheStatedMemoriesAndDecisions) {
    const int w = 48, h = 12;
    struct Case {
        int change;
        uint8_t inner, first, secondLast, last;
        bool innerMoves;
    };
    // At the edges the zero margins lower the measure: 17 gives 10, 10 and 7; 16 gives 9, 9 and 6.
    const Case cases[] = {{16, 12, 9, 9, 6, false}, {17, 13, 10, 10, 7, true}, {0, 0, 0, 0, 0, false}};
    for (const Case& c : cases) {
        Processor p = NewPixelProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame first(w, h, 2 * w), second(w, h, 2 * w), out(w, h, 2 * w);
        FillDistinctLines(first, 0);
        FillDistinctLines(second, c.change);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(first.base(), out.base(), 2 * w, 2 * w));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(second.base(), out.base(), 2 * w, 2 * w));
        const uint8_t* memory = in.motionMemory();
        for (int r = 0; r < h; ++r) {
            // Rows 2 .. h - 3 belong to the decided lines 2 .. h - 4; the rest stay zero.
            const bool used = r >= 2 && r <= h - 3;
            const uint8_t* row = memory + r * w;
            EXPECT_EQ(used ? c.first : 0, row[0]) << "change " << c.change << " row " << r;
            EXPECT_EQ(used ? c.secondLast : 0, row[w - 2]) << "change " << c.change << " row " << r;
            EXPECT_EQ(used ? c.last : 0, row[w - 1]) << "change " << c.change << " row " << r;
            for (int x = 1; x < w - 2; ++x) ASSERT_EQ(used ? c.inner : 0, row[x]) << "row " << r << " x " << x;
        }
        for (int i = 2; i <= h - 4; i += 2) {
            for (int x = 0; x < w; ++x) {
                const bool moves = c.innerMoves && x >= 1 && x < w - 2;
                EXPECT_TRUE(moves ? IsInterpolated(out, second, i, x) : IsWoven(out, second, i, x))
                    << "change " << c.change << " line " << i << " pixel " << x;
            }
        }
        for (int r : {0, 1, h - 3, h - 2, h - 1}) {
            EXPECT_EQ(0, std::memcmp(out.line(r), second.line(r), 2 * w)) << "line " << r << " is the current one";
        }
    }
}

// A processor that has seen one frame of distinct lines and is then given the same
// frame again: the measure is zero, so the memory a test sets only decays.
struct StillStream {
    StillStream(int w, int h) : w(w), p(NewPixelProcessor(w, h)), in(p.get()), frame(w, h, 2 * w), out(w, h, 2 * w) {
        FillDistinctLines(frame, 0);
        EXPECT_EQ(DI_S_OK, Next());
    }
    int32_t Next() { return p->ProcessFrame(frame.base(), out.base(), 2 * w, 2 * w); }
    uint8_t* Memory(int row) { return in.motionMemory() + row * w; }

    int w;
    Processor p;
    CPelkDeinterlaceInspector in;
    GuardedFrame frame, out;
};

TEST(PixelAdaptiveMode, MemoryDecaysByHalvesUntilStatic) {
    const int w = 32, h = 8;
    StillStream still(w, h);
    std::memset(still.Memory(0), 255, static_cast<size_t>(w) * h);
    const struct {
        uint8_t memory;
        bool moving;
    } steps[] = {{128, true}, {64, true}, {32, true}, {16, true}, {8, false}, {4, false}};
    for (const auto& s : steps) {
        ASSERT_EQ(DI_S_OK, still.Next());
        for (int r = 2; r <= 5; ++r) EXPECT_EQ(s.memory, still.Memory(r)[5]) << "row " << r;
        EXPECT_EQ(255, still.Memory(1)[5]) << "row 1 is never used";
        EXPECT_EQ(255, still.Memory(6)[5]) << "rows after the last pair are never used";
        for (int i : {2, 4}) {
            for (int x = 0; x < w; ++x) {
                ASSERT_TRUE(s.moving ? IsInterpolated(still.out, still.frame, i, x)
                                     : IsWoven(still.out, still.frame, i, x))
                    << "memory " << int(s.memory) << " line " << i << " pixel " << x;
            }
        }
    }
}

TEST(PixelAdaptiveMode, ThePixelFollowsTheMemoryOfTheLineBelow) {
    const int w = 32, h = 10;
    StillStream still(w, h);
    // Still frames halve each memory: 26 -> 13 (moving), 24 -> 12 (static).
    still.Memory(5)[3] = 26;  // row 5: the line below even line 4
    still.Memory(5)[9] = 24;
    still.Memory(4)[20] = 26;  // row 4: the line itself
    ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_EQ(13, still.Memory(5)[3]);
    EXPECT_EQ(12, still.Memory(5)[9]);
    for (int i : {2, 4, 6}) {
        for (int x = 0; x < w; ++x) {
            const bool moving = i == 4 && (x == 3 || x == 20);
            EXPECT_TRUE(moving ? IsInterpolated(still.out, still.frame, i, x) : IsWoven(still.out, still.frame, i, x))
                << "line " << i << " pixel " << x;
        }
    }
}

TEST(PixelAdaptiveMode, ChromaBytesFollowTheirOwnPixel) {
    // Pixels 2c and 2c + 1 share a U and V pair, yet each carries its own decision.
    StillStream still(32, 8);
    still.Memory(2)[6] = 255;  // pixel 6 of line 2 moves, pixel 7 beside it does not
    ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_TRUE(IsInterpolated(still.out, still.frame, 2, 6));
    EXPECT_TRUE(IsWoven(still.out, still.frame, 2, 7));
    EXPECT_TRUE(IsWoven(still.out, still.frame, 2, 5));
}

// After every kind of reset: the line interpolation, a zero memory, and then a second
// frame that starts from that zero memory.
TEST(PixelAdaptiveMode, FirstFrameAfterEveryResetIsLineInterpolated) {
    const int w = 32, h = 10;
    std::mt19937 rng(vptest::TestSeed() + 40);
    const vptest::ResetFrames frames(w, h, rng);
    // The second frame starts from a zero memory: the same frame again is all woven.
    vptest::ExpectEveryResetRestarts(
        DI_MODE_PIXEL_ADAPTIVE, frames, vptest::HostResets(DI_MODE_PIXEL_ADAPTIVE, w, h),
        [&](CPelkDeinterlaceInspector& in, const char*) {
            EXPECT_NE(0, in.motionMemory()[2 * w + 5]) << "random frames move";
        },
        [&](CPelkDeinterlaceInspector& in, const char* reset) {
            ASSERT_NE(nullptr, in.motionMemory()) << reset;
            for (int i = 0; i < w * h; ++i) ASSERT_EQ(0, in.motionMemory()[i]) << reset << " memory byte " << i;
        });
}

TEST(PixelAdaptiveMode, TheFrameCounterWrapsAndTheFrameThatBringsItToOneStartsOver) {
    StillStream still(32, 8);
    still.in.frameCountRef() = INT32_MAX - 1;
    still.Memory(2)[4] = 255;
    // Across the signed limit the stream goes on: the memory keeps decaying, 255 -> 32.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_EQ(INT32_MIN + 1, still.in.frameCount());
    EXPECT_EQ(32, still.Memory(2)[4]);
    EXPECT_TRUE(IsInterpolated(still.out, still.frame, 2, 4));
    // After 2^32 frames the count passes 0 (still the stream) and then 1: a first frame,
    // which leaves the memory as it was.
    still.in.frameCountRef() = -1;
    ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_EQ(0, still.in.frameCount());
    EXPECT_EQ(16, still.Memory(2)[4]);
    ASSERT_EQ(DI_S_OK, still.Next());
    EXPECT_EQ(1, still.in.frameCount());
    EXPECT_EQ(16, still.Memory(2)[4]) << "a first frame does not touch the memory";
}

TEST(PixelAdaptiveMode, CopiesAreSwappedSoThePreviousCopyHoldsTheLastSource) {
    const int w = 32, h = 6;
    std::mt19937 rng(vptest::TestSeed() + 41);
    Processor p = NewPixelProcessor(w, h);
    CPelkDeinterlaceInspector in(p.get());
    GuardedFrame frames[3] = {GuardedFrame(w, h, 2 * w + 10), GuardedFrame(w, h, -2 * w), GuardedFrame(w, h, 2 * w)};
    GuardedFrame out(w, h, 2 * w);
    for (GuardedFrame& f : frames) {
        f.FillRandom(rng);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(f.base(), out.base(), f.pitch(), 2 * w));
        // The copies keep their own pitch, 2 x width here, whatever the source pitch.
        for (int r = 0; r < h; ++r) {
            ASSERT_EQ(0, std::memcmp(in.prevFrame() + r * 2 * w, f.line(r), 2 * w)) << "line " << r;
        }
    }
}

std::vector<GuardedFrame> MakeClip(int w, int h, int frames, std::mt19937& rng) {
    return vptest::MakeClip(w, h, frames, rng, [&rng](const GuardedFrame& before, GuardedFrame& next, int i) {
        MakeNextFrame(before, next, kChanges[i % 5], rng);
    });
}

Stream RunStream(const std::vector<GuardedFrame>& clip, const StreamRun& how) {
    return vptest::RunModeStream(DI_MODE_PIXEL_ADAPTIVE, clip, how);
}

TEST(PixelAdaptiveMode, StreamIsTheFirstFrameInterpolationThenFieldCopyAndKernel) {
    const int w = 48, h = 11;
    std::mt19937 rng(vptest::TestSeed() + 42);
    const std::vector<GuardedFrame> clip = MakeClip(w, h, 6, rng);
    const Stream actual = RunStream(clip, {});
    // The same stream built from the scalar kernels on plain buffers.
    std::vector<uint8_t> memory(w * h, 0), diff(h * (w + 32), 0), smooth(2 * w, 0x5A);
    const vp::PixelAdaptiveBuffers buffers{memory.data(), diff.data(), w + 32, smooth.data()};
    for (size_t i = 0; i < clip.size(); ++i) {
        GuardedFrame expected(w, h, 2 * w);
        if (i == 0) {
            vp::LineInterpolateKernel_Scalar(clip[0].base(), expected.base(), w, h, 2 * w, 2 * w);
        } else {
            for (int r = 1; r < h; r += 2) std::memcpy(expected.line(r), clip[i].line(r), 2 * w);
            vp::PixelAdaptiveKernel_Scalar(expected.base(), clip[i].base(), clip[i - 1].base(), w, h, 2 * w, 2 * w,
                                           buffers);
        }
        std::vector<uint8_t> frame(expected.base(), expected.base() + 2 * w * h);
        EXPECT_EQ(frame, actual[i]) << "frame " << i;
    }
}

TEST(PixelAdaptiveMode, PitchesChangingMidStreamInPlaceAndScalarGiveTheSameStream) {
    for (const auto& size : {std::pair<int, int>{64, 12}, {48, 9}, {720, 37}}) {
        std::mt19937 rng(vptest::TestSeed() + 43);
        const std::vector<GuardedFrame> clip = MakeClip(size.first, size.second, 6, rng);
        const Stream reference = RunStream(clip, {});
        vptest::ExpectRunsGive(reference, DI_MODE_PIXEL_ADAPTIVE, clip,
                               {{1, false, false}, {4, false, false}, {0, true, false}, {2, true, false},
                                {0, false, true}, {3, true, true}});
    }
}

TEST(PixelAdaptiveMode, HeightsThreeAndFourDecideNothingAndOddHeightsEndOnTheCurrentLine) {
    std::mt19937 rng(vptest::TestSeed() + 44);
    for (int h : {3, 4, 5, 7}) {
        const int w = 32;
        Processor p = NewPixelProcessor(w, h);
        GuardedFrame a(w, h, 2 * w), b(w, h, 2 * w), out(w, h, 2 * w);
        a.FillRandom(rng);
        b.FillRandom(rng);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
        for (int r = 0; r < h; ++r) {
            // Random frames move everywhere: only the lines the mode never decides are b's.
            const bool decided = r % 2 == 0 && r >= 2 && r <= h - 3;
            if (!decided) {
                EXPECT_EQ(0, std::memcmp(out.line(r), b.line(r), 2 * w)) << "height " << h << " line " << r;
            }
        }
        if (h <= 4) {
            EXPECT_EQ("", DescribeDifference(b, out)) << "height " << h;
        }
    }
}

TEST(PixelAdaptiveMode, UnsupportedSizesGetTheLineInterpolationAndHoldNoFrameCopies) {
    std::mt19937 rng(vptest::TestSeed() + 45);
    vptest::ExpectLineInterpolationOnly(
        DI_MODE_PIXEL_ADAPTIVE, {{8, 16}, {24, 16}, {33, 9}, {1, 5}, {32, 2}, {32, 1}, {720, 2}, {1919, 4}}, rng);
}

TEST(PixelAdaptiveMode, MissingBuffersComeBackAfterFreeBuffersOrTheFrameIsRefused) {
    const int w = 32, h = 8;
    std::mt19937 rng(vptest::TestSeed() + 46);
    GuardedFrame a(w, h, 2 * w), b(w, h, 2 * w);
    a.FillRandom(rng);
    MakeNextFrame(a, b, Change::kNoise, rng);
    // A fresh processor's stream is the reference.
    Processor fresh = NewPixelProcessor(w, h);
    GuardedFrame freshOut(w, h, 2 * w);
    fresh->ProcessFrame(a.base(), freshOut.base(), 2 * w, 2 * w);
    fresh->ProcessFrame(b.base(), freshOut.base(), 2 * w, 2 * w);

    // Each case: how many heap requests succeed during the first frame after FreeBuffers
    // (two frame copies, then the three motion buffers).
    for (int allowed : {0, 1, 2, 3, 4}) {
        Processor p = NewPixelProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame out(w, h, 2 * w);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
        p->FreeBuffers();
        const std::vector<uint8_t> before = out.Snapshot();
        {
            LimitHeap limit(allowed);
            EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w)) << allowed;
        }
        EXPECT_EQ("", DescribeChange(before, out)) << "a refused frame writes nothing; allowed " << allowed;
        EXPECT_EQ(0, in.frameCount());
        // The next frame finds the heap again and starts the stream afresh.
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
        EXPECT_EQ("", DescribeDifference(freshOut, out)) << allowed;
        EXPECT_EQ(2, in.frameCount());
    }
    // With the whole heap, FreeBuffers alone costs nothing: the buffers come back zeroed.
    Processor p = NewPixelProcessor(w, h);
    GuardedFrame out(w, h, 2 * w);
    p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w);
    p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w);
    p->FreeBuffers();
    EXPECT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
    EXPECT_EQ(DI_S_OK, p->ProcessFrame(b.base(), out.base(), 2 * w, 2 * w));
    EXPECT_EQ("", DescribeDifference(freshOut, out));
}

TEST(PixelAdaptiveMode, RefusedFrameCopyLeavesTheStreamWhereItWas) {
    const int w = 32, h = 8;
    std::mt19937 rng(vptest::TestSeed() + 47);
    GuardedFrame a(w, h, 2 * w);
    a.FillRandom(rng);
    for (int allowed : {0, 1}) {
        Processor p = NewPixelProcessor(w, h);
        CPelkDeinterlaceInspector in(p.get());
        GuardedFrame out(w, h, 2 * w);
        const std::vector<uint8_t> before = out.Snapshot();
        {
            LimitHeap limit(allowed);
            EXPECT_EQ(DI_E_POINTER, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
        }
        EXPECT_EQ("", DescribeChange(before, out));
        EXPECT_EQ(0, in.frameCount());
        EXPECT_EQ(nullptr, in.workFrame());
        EXPECT_EQ(allowed == 1, in.prevFrame() != nullptr) << "what was granted is kept for the retry";
        // The retry allocates what is missing and runs the stream from its first frame.
        GuardedFrame expected(w, h, 2 * w);
        vp::LineInterpolateKernel_Scalar(a.base(), expected.base(), w, h, 2 * w, 2 * w);
        ASSERT_EQ(DI_S_OK, p->ProcessFrame(a.base(), out.base(), 2 * w, 2 * w));
        EXPECT_EQ("", DescribeDifference(expected, out));
        EXPECT_EQ(1, in.frameCount());
    }
}

}  // namespace
