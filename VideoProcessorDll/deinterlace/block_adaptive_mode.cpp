// SPDX-License-Identifier: MIT
// The block-motion adaptive mode. One frame copy at its own aligned pitch (prevFrame)
// holds the previous source frame; the first frame after a reset is line-interpolated,
// every later one goes through the block kernel, which also writes the new history.
#include "deinterlace/block_adaptive_mode.h"

#include "common/aligned_alloc.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"
#include "kernels/two_frame/block_adaptive.h"

namespace vp {

void BlockAdaptiveState::Release() { ReleaseBlock(prevFrame); }

int32_t RunBlockAdaptive(ModeStream& stream, const KernelTable& kernels, const FrameView& f) {
    int32_t result;
    if (AnswerWithoutHistory(IsBlockAdaptiveSize(f.width, f.height), kernels.lineInterpolate, f, &result)) {
        return result;
    }
    FrameCopyGeometry copy;
    if (!GetFrameCopyGeometry(f.width, f.height, &copy)) return DI_E_POINTER;
    BlockAdaptiveState& state = StateOf<BlockAdaptiveState>(stream);
    if (state.prevFrame == nullptr) state.prevFrame = AlignedAlloc(copy.bytes);
    // Without its history the frame is refused rather than answered without one.
    if (state.prevFrame == nullptr) return DI_E_POINTER;

    if (AdvanceFrameCount(stream.frameCount) == 1) {
        StartFrameHistory(kernels, f, state.prevFrame, copy.pitch);
        return DI_S_OK;
    }
    kernels.blockAdaptive(f.destination, state.prevFrame, f.source, f.width, f.height, f.sourcePitch,
                          f.destinationPitch, copy.pitch);
    return DI_S_OK;
}

}  // namespace vp
