// SPDX-License-Identifier: MIT
// The pixel-adaptive kernel's frames and buffers against guard pages, and frame changes
// chosen to land its smoothed motion on both sides of the static threshold.
#ifndef VP_TESTS_SUPPORT_PIXEL_CONTENT_H
#define VP_TESTS_SUPPORT_PIXEL_CONTENT_H

#include <cstring>
#include <random>

#include "guarded_frame.h"
#include "kernels/two_frame/pixel_adaptive.h"

namespace vptest {

// Where the kernel's source lies: a frame of its own, the destination (in place), or the
// frame copy that the kernel writes (a copy made already).
enum class PixelSourceAt { kApart, kInPlace, kInCopy };

// The frames and buffers one kernel works on, every piece against guard pages.
struct PixelKernelRig {
    PixelKernelRig(int w, int h, int srcPitch, int copyPitch, int dstPitch, Placement placement)
        : width(w),
          height(h),
          copyPitch(copyPitch),
          source(w, h, srcPitch, placement),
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

    // The frame the kernel reads its source from (the caller puts the frame there).
    GuardedFrame& SourceAt(PixelSourceAt at) {
        return at == PixelSourceAt::kInPlace ? dst : at == PixelSourceAt::kInCopy ? current : source;
    }

    void Run(vp::PixelAdaptiveFn kernel, PixelSourceAt at = PixelSourceAt::kApart) {
        const GuardedFrame& s = SourceAt(at);
        kernel(s.base(), dst.base(), current.base(), previous.base(), width, height, s.pitch(), dst.pitch(),
               copyPitch, Buffers());
    }

    int width, height, copyPitch;
    GuardedFrame source, current, previous, dst;
    GuardedBuffer memory, diff, smooth;
};

// How a new frame differs from the one before it, chosen to land the smoothed measure
// on both sides of the static threshold, and far from it.
enum class Change { kRandom, kNoise, kBands, kEdges, kStill };
const Change kChanges[] = {Change::kRandom, Change::kNoise, Change::kBands, Change::kEdges, Change::kStill};

// `next` from `before` (same size) by `change`.
void MakeNextFrame(const GuardedFrame& before, GuardedFrame& next, Change change, std::mt19937& rng);

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_PIXEL_CONTENT_H
