// SPDX-License-Identifier: MIT
// The pixel-motion adaptive mode. The odd field is kept and the even lines are decided per
// pixel. Between frames a stream keeps the previous source in one of two frame copies at
// their own aligned pitch (swapped after every frame) and the motion memory.
#include "deinterlace/pixel_adaptive_mode.h"

#include <cstring>
#include <utility>

#include "common/aligned_alloc.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"

namespace vp {

namespace {

// Requests every block that is missing for a frame of width x height (a size the mode
// covers, so no product can wrap); true when all five are held. What is granted is kept
// for the next frame, untouched until the frame can run.
bool HoldsBlocks(PixelAdaptiveState& state, const FrameCopyGeometry& copy, int width, int height) {
    PixelAdaptiveBuffers& m = state.motion;
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    if (state.prevFrame == nullptr) state.prevFrame = AlignedAlloc(copy.bytes);
    if (state.workFrame == nullptr) state.workFrame = AlignedAlloc(copy.bytes);
    if (m.motionMemory == nullptr) m.motionMemory = AlignedAlloc(w * h);
    if (m.diffMap == nullptr) m.diffMap = AlignedAlloc(h * (w + 2 * kDiffMargin));
    if (m.smoothRows == nullptr) m.smoothRows = AlignedAlloc(2 * w);
    return state.prevFrame != nullptr && state.workFrame != nullptr && m.motionMemory != nullptr &&
           m.diffMap != nullptr && m.smoothRows != nullptr;
}

}  // namespace

void PixelAdaptiveState::Release() {
    ReleaseBlock(motion.diffMap);
    ReleaseBlock(motion.smoothRows);
    ReleaseBlock(motion.motionMemory);
    ReleaseBlock(prevFrame);
    ReleaseBlock(workFrame);
    *this = PixelAdaptiveState{};
}

void PixelAdaptiveState::ClearMotion() {
    const uint64_t width = static_cast<uint64_t>(motion.diffStride - 2 * kDiffMargin);
    const uint64_t rows = static_cast<uint64_t>(motionRows);
    std::memset(motion.motionMemory, 0, width * rows);
    // The right margin of one row and the left margin of the next are adjacent.
    std::memset(motion.diffMap, 0, kDiffMargin);
    const uint64_t stride = static_cast<uint64_t>(motion.diffStride);
    for (uint64_t r = 0; r < rows; ++r) {
        std::memset(motion.diffMap + r * stride + kDiffMargin + width, 0, r + 1 < rows ? 2 * kDiffMargin : kDiffMargin);
    }
}

void RestartPixelMotion(ModeStream& stream) {
    PixelAdaptiveState& state = StateOf<PixelAdaptiveState>(stream);
    if (state.motionRows != 0) state.ClearMotion();
}

int32_t RunPixelAdaptive(ModeStream& stream, const KernelTable& kernels, const FrameView& f) {
    int32_t result;
    if (AnswerWithoutHistory(IsPixelAdaptiveSize(f.width, f.height), kernels.lineInterpolate, f, &result)) {
        return result;
    }
    FrameCopyGeometry copy;
    if (!GetFrameCopyGeometry(f.width, f.height, &copy)) return DI_E_POINTER;
    PixelAdaptiveState& state = StateOf<PixelAdaptiveState>(stream);
    // Without both frame copies and the motion buffers the frame is refused rather than
    // answered without history.
    if (!HoldsBlocks(state, copy, f.width, f.height)) return DI_E_POINTER;
    // The difference map's values and both smoothed rows are rewritten on every frame
    // before they are read; only the memory and the map's margins start at zero.
    if (state.motionRows == 0) {
        state.motion.diffStride = f.width + 2 * kDiffMargin;
        state.motionRows = f.height;
        state.ClearMotion();
    }

    if (AdvanceFrameCount(stream.frameCount) == 1) {
        StartFrameHistory(kernels, f, state.prevFrame, copy.pitch);
        return DI_S_OK;
    }
    // The frame copy and the field copy in one pass over the source.
    kernels.pixelAdaptiveCopy(f.source, state.workFrame, f.destination, f.width, f.height, f.sourcePitch, copy.pitch,
                              f.destinationPitch);
    kernels.pixelAdaptive(f.destination, state.workFrame, state.prevFrame, f.width, f.height, copy.pitch,
                          f.destinationPitch, state.motion);
    std::swap(state.prevFrame, state.workFrame);
    return DI_S_OK;
}

}  // namespace vp
