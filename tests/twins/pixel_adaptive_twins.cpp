// SPDX-License-Identifier: MIT
// The pixel-adaptive entries against their scalar twins: the kernel over short streams
// with contents near every threshold and starting memories of every kind, the source apart
// (at padded, odd and negative pitches), in place and in the frame copy, comparing the
// destination, the frame copy, the motion memory, the map's margins, the smoothed rows and
// the untouched source and previous copy after every frame.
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

// Returns an empty string when the bytes agree, otherwise the first differing offset with both
// values. The loop runs to the size of `a` alone, so `b` must be at least as long; the callers
// meet this by building both rigs from the same geometry.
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

// Near the threshold the values are 8 + (0..23), so 8 to 31. The constant kinds draw nothing from
// `rng`, so the kind chosen also shifts the random contents of the frames made afterwards.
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

const char* NameOf(PixelSourceAt at) {
    switch (at) {
        case PixelSourceAt::kApart: break;
        case PixelSourceAt::kInPlace: return " in place";
        case PixelSourceAt::kInCopy: return " in the copy";
    }
    return "";
}

// Runs both twins over a stream of frames with the same starting state, the source at `at`
// (its pitch srcPitch when apart), and compares the destination allocation, the frame
// copy, the memory, the map's margins, the smoothed rows, the untouched previous copy and
// source after every frame.
std::string CompareOverStream(vp::PixelAdaptiveFn reference, vp::PixelAdaptiveFn candidate, int w, int h,
                              int srcPitch, int copyPitch, int dstPitch, PixelSourceAt at, Placement placement,
                              Memory memory, std::mt19937& rng) {
    PixelKernelRig scalar(w, h, srcPitch, copyPitch, dstPitch, placement),
        simd(w, h, srcPitch, copyPitch, dstPitch, placement);
    FillMemory(scalar.memory, memory, rng);
    std::memcpy(simd.memory.data(), scalar.memory.data(), scalar.memory.size());
    GuardedFrame older(w, h, 2 * w), newer(w, h, 2 * w);
    newer.FillRandom(rng);
    const std::string where = std::to_string(w) + "x" + std::to_string(h) + " source pitch " +
                              (at == PixelSourceAt::kApart ? std::to_string(srcPitch) : std::string()) + NameOf(at) +
                              " copy pitch " + std::to_string(copyPitch) + " dst pitch " + std::to_string(dstPitch) +
                              " memory " + std::to_string(static_cast<int>(memory));
    for (int frame = 0; frame < 5; ++frame) {
        older.CopyFrom(newer);
        MakeNextFrame(older, newer, kChanges[(frame + static_cast<int>(rng() % 5)) % 5], rng);
        for (PixelKernelRig* rig : {&scalar, &simd}) {
            rig->previous.CopyFrom(older);
            rig->SourceAt(at).CopyFrom(newer);
        }
        const std::vector<uint8_t> sourceBefore = simd.source.Snapshot();
        const std::vector<uint8_t> previousBefore = simd.previous.Snapshot();
        scalar.Run(reference, at);
        simd.Run(candidate, at);
        std::string diff = DescribeDifference(scalar.dst, simd.dst);
        if (diff.empty()) diff = DescribeDifference(scalar.current, simd.current);
        if (diff.empty()) diff = CompareBuffers("motion memory", scalar.memory, simd.memory);
        if (diff.empty()) diff = CompareMapMargins(scalar.diff, simd.diff, w, h);
        if (diff.empty()) diff = CompareBuffers("smoothed rows", scalar.smooth, simd.smooth);
        if (diff.empty()) diff = DescribeChange(previousBefore, simd.previous);
        if (diff.empty()) diff = DescribeChange(sourceBefore, simd.source);
        if (!diff.empty()) return where + " frame " + std::to_string(frame) + ": " + diff;
    }
    return std::string();
}

}  // namespace


void CheckPixelAdaptive(vp::PixelAdaptiveFn scalar, vp::PixelAdaptiveFn candidate, TwinCount& count) {
    std::mt19937 rng(TestSeed());
    const Memory memories[] = {Memory::kZero, Memory::kNearThreshold, Memory::kRandom, Memory::kFull};
    const PixelSourceAt sources[] = {PixelSourceAt::kApart, PixelSourceAt::kInPlace, PixelSourceAt::kApart,
                                     PixelSourceAt::kInCopy};
    int run = 0;
    for (int w = 16; w <= 96 && !count.Enough(); w += 16) {
        for (int h = 3; h <= 17 && !count.Enough(); ++h) {
            const int srcPitches[] = {2 * w, 2 * w + 7, -(2 * w + 16)};
            const int copyPitches[] = {2 * w, 2 * w + 32};
            const int dstPitches[] = {2 * w, 2 * w + 7, -2 * w, -(2 * w + 48)};
            for (int cp : copyPitches) {
                for (int dp : dstPitches) {
                    const Placement placement = (run & 1) ? Placement::kAgainstStart : Placement::kAgainstEnd;
                    const PixelSourceAt at = sources[(run / 3) % 4];
                    count.Add(CompareOverStream(scalar, candidate, w, h, srcPitches[run % 3], cp, dp, at, placement,
                                                memories[run % 4], rng));
                    ++run;
                }
            }
        }
    }
    // Video sizes: the large aligned destinations take the streaming stores.
    const int sizes[][2] = {{720, 576}, {720, 575}, {1920, 1080}, {16, 1080}, {1920, 3}};
    for (const auto& s : sizes) {
        const int n = 2 * s[0];
        count.Add(CompareOverStream(scalar, candidate, s[0], s[1], n, n, n + 16, PixelSourceAt::kApart,
                                    Placement::kAgainstEnd, Memory::kNearThreshold, rng));
        count.Add(CompareOverStream(scalar, candidate, s[0], s[1], -n - 3, n + 64, -n, PixelSourceAt::kApart,
                                    Placement::kAgainstStart, Memory::kZero, rng));
        count.Add(CompareOverStream(scalar, candidate, s[0], s[1], n, n, -n, PixelSourceAt::kInPlace,
                                    Placement::kAgainstStart, Memory::kRandom, rng));
    }
}

// Moving frames: a random current and previous frame, the memory rising and
// falling with them.
TimedCall TimePixelAdaptive(vp::PixelAdaptiveFn kernel) {
    constexpr int w = kTimedWidth, h = kTimedHeight, pitch = 2 * w;
    auto rig = std::make_shared<PixelKernelRig>(w, h, pitch, pitch, pitch, kTimedPlacement);
    std::mt19937 rng(1);
    rig->source.FillRandom(rng);
    rig->previous.FillRandom(rng);
    return {[rig, kernel] { rig->Run(kernel); }, int64_t{pitch} * h, kTimedSize};
}

}  // namespace vptest
