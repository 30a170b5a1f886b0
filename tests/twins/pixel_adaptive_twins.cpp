// SPDX-License-Identifier: MIT
// The pixel-adaptive entries against their scalar twins: the kernel over short streams
// with contents near every threshold and starting memories of every kind, comparing the
// destination, the motion memory, the map's margins, the smoothed rows and the untouched
// copies after every frame; the frame-and-field copy at every size, pitch and in place.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "guarded_frame.h"
#include "kernels/two_frame/pixel_adaptive.h"
#include "pixel_content.h"
#include "twins.h"

namespace vptest {

namespace {

std::string CompareBuffers(const char* what, const GuardedBuffer& a, const GuardedBuffer& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a.data()[i] != b.data()[i]) {
            return std::string(what) + " differs at byte " + std::to_string(i) + ": reference " +
                   std::to_string(a.data()[i]) + ", candidate " + std::to_string(b.data()[i]);
        }
    }
    return std::string();
}

// The difference map's zero margins (the bytes around each row's values), which must stay
// as they were. The values are the scalar twin's own working row: nothing reads them after
// the call, and the vector levels leave them alone.
std::string CompareMapMargins(const GuardedBuffer& a, const GuardedBuffer& b, int w, int h) {
    const size_t stride = static_cast<size_t>(w) + 2 * vp::kDiffMargin;
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t r = i / stride, at = i % stride;
        const size_t margin = vp::kDiffMargin;
        const bool value = r < static_cast<size_t>(h) && at >= margin && at < margin + static_cast<size_t>(w);
        if (!value && a.data()[i] != b.data()[i]) {
            return "difference map margin differs at byte " + std::to_string(i) + ": reference " +
                   std::to_string(a.data()[i]) + ", candidate " + std::to_string(b.data()[i]);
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
// the destination allocation, the memory, the map's margins, the smoothed rows and the
// untouched copies after every frame.
std::string CompareOverStream(vp::PixelAdaptiveFn reference, vp::PixelAdaptiveFn candidate, int w, int h,
                              int copyPitch, int dstPitch, Placement placement, Memory memory, std::mt19937& rng) {
    PixelKernelRig scalar(w, h, copyPitch, dstPitch, placement), simd(w, h, copyPitch, dstPitch, placement);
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
        scalar.Run(reference);
        simd.Run(candidate);
        std::string diff = DescribeDifference(scalar.dst, simd.dst);
        if (diff.empty()) diff = CompareBuffers("motion memory", scalar.memory, simd.memory);
        if (diff.empty()) diff = CompareMapMargins(scalar.diff, simd.diff, w, h);
        if (diff.empty()) diff = CompareBuffers("smoothed rows", scalar.smooth, simd.smooth);
        if (diff.empty()) diff = DescribeChange(currentBefore, simd.current);
        if (diff.empty()) diff = DescribeChange(previousBefore, simd.previous);
        if (!diff.empty()) return where + " frame " + std::to_string(frame) + ": " + diff;
    }
    return std::string();
}


// The frame-and-field copy: every line into the copy, the odd ones into the destination,
// nothing else written, at any size and pitch, in place too.
std::string CompareCopyKernels(vp::PixelAdaptiveCopyFn reference, vp::PixelAdaptiveCopyFn candidate, int w, int h,
                               int sp, int cp, int dp, bool inPlace, Placement placement, std::mt19937& rng) {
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
    reference(inPlace ? dstA.base() : src.base(), copyA.base(), dstA.base(), w, h, sp, cp, outPitch);
    candidate(inPlace ? dstB.base() : src.base(), copyB.base(), dstB.base(), w, h, sp, cp, outPitch);
    const std::string where = std::to_string(w) + "x" + std::to_string(h) + " pitches " + std::to_string(sp) +
                              "/" + std::to_string(cp) + "/" + std::to_string(dp) + (inPlace ? " in place" : "");
    std::string diff = DescribeDifference(copyA, copyB);
    if (diff.empty()) diff = DescribeDifference(dstA, dstB);
    if (diff.empty()) diff = DescribeChange(srcBefore, src);
    if (!diff.empty()) return where + ": " + diff;
    // The reference result itself, padding included: the copy is the source; the odd lines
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

}  // namespace


void CheckPixelAdaptive(vp::PixelAdaptiveFn scalar, vp::PixelAdaptiveFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    const Memory memories[] = {Memory::kZero, Memory::kNearThreshold, Memory::kRandom, Memory::kFull};
    int run = 0;
    for (int w = 16; w <= 96 && !count.Enough(); w += 16) {
        for (int h = 3; h <= 17 && !count.Enough(); ++h) {
            const int copyPitches[] = {2 * w, 2 * w + 32};
            const int dstPitches[] = {2 * w, 2 * w + 7, -2 * w, -(2 * w + 48)};
            for (int cp : copyPitches) {
                for (int dp : dstPitches) {
                    const Placement placement = (run & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                    count.Add(CompareOverStream(scalar, candidate, w, h, cp, dp, placement, memories[run % 4], rng));
                    ++run;
                }
            }
        }
    }
    const int sizes[][2] = {{720, 576}, {720, 575}, {1920, 1080}, {16, 1080}, {1920, 3}};
    for (const auto& s : sizes) {
        count.Add(CompareOverStream(scalar, candidate, s[0], s[1], 2 * s[0], 2 * s[0] + 16, Placement::kAgainstEnd,
                                    Memory::kNearThreshold, rng));
        count.Add(CompareOverStream(scalar, candidate, s[0], s[1], 2 * s[0] + 64, -2 * s[0], Placement::kAgainstStart,
                                    Memory::kZero, rng));
    }
}


void CheckPixelAdaptiveCopy(vp::PixelAdaptiveCopyFn scalar, vp::PixelAdaptiveCopyFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    int run = 0;
    for (int w = 1; w <= 70 && !count.Enough(); w += (w < 20 ? 1 : 7)) {
        for (int h = 1; h <= 9 && !count.Enough(); ++h) {
            const int sps[] = {2 * w, -(2 * w + 3), 2 * w + 32};
            const int cps[] = {(2 * w + 15) / 16 * 16, 2 * w + 5};
            const int dps[] = {2 * w, -2 * w, 2 * w + 9};
            for (int sp : sps) {
                for (int cp : cps) {
                    for (int dp : dps) {
                        const Placement placement = (run++ & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                        count.Add(CompareCopyKernels(scalar, candidate, w, h, sp, cp, dp, false, placement, rng));
                        count.Add(CompareCopyKernels(scalar, candidate, w, h, sp, cp, dp, true, placement, rng));
                    }
                }
            }
        }
    }
    // Large aligned frames take the streaming stores.
    for (const auto& s : {std::pair<int, int>{720, 576}, {1920, 1080}}) {
        const int w = s.first, h = s.second, n = 2 * w;
        count.Add(CompareCopyKernels(scalar, candidate, w, h, n, n, n, false, Placement::kAgainstStart, rng));
        count.Add(CompareCopyKernels(scalar, candidate, w, h, -n, n, -n - 16, false, Placement::kAgainstEnd, rng));
        count.Add(CompareCopyKernels(scalar, candidate, w, h, n + 32, n, n, true, Placement::kAgainstStart, rng));
    }
}

// Moving frames: a random current and previous frame, the memory rising and
// falling with them.
TimedCall TimePixelAdaptive(vp::PixelAdaptiveFn kernel) {
    constexpr int w = kTimedWidth, h = kTimedHeight, pitch = 2 * w;
    auto rig = std::make_shared<PixelKernelRig>(w, h, pitch, pitch, kTimedPlacement);
    std::mt19937 rng(1);
    rig->current.FillRandom(rng);
    rig->previous.FillRandom(rng);
    return {[rig, kernel] { rig->Run(kernel); }, int64_t{pitch} * h, kTimedSize};
}

TimedCall TimePixelAdaptiveCopy(vp::PixelAdaptiveCopyFn kernel) {
    constexpr int w = kTimedWidth, h = kTimedHeight, pitch = 2 * w;
    struct Frames {
        GuardedFrame src{w, h, pitch, kTimedPlacement}, copy{w, h, pitch, kTimedPlacement}, dst{w, h, pitch, kTimedPlacement};
    };
    auto f = std::make_shared<Frames>();
    std::mt19937 rng(1);
    f->src.FillRandom(rng);
    return {[f, kernel] { kernel(f->src.base(), f->copy.base(), f->dst.base(), w, h, pitch, pitch, pitch); },
            int64_t{pitch} * h, kTimedSize};
}

}  // namespace vptest
