// SPDX-License-Identifier: MIT
// The block-motion adaptive mode. The odd lines of the previous source frame (prevFrame,
// height / 2 rows at its own aligned pitch: the block test compares odd lines only) are
// its history; the first frame after a reset is line-interpolated, every later one goes
// through the block kernel, which also writes the new history.
#include "deinterlace/block_adaptive_mode.h"

#include "common/aligned_alloc.h"
#include "common/frame_size.h"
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
    const int rows = f.height / 2;
    BlockAdaptiveState& state = StateOf<BlockAdaptiveState>(stream);
    if (state.prevFrame == nullptr) state.prevFrame = AlignedAlloc(static_cast<uint64_t>(copy.pitch) * rows);
    // Without its history the frame is refused rather than answered without one.
    if (state.prevFrame == nullptr) return DI_E_POINTER;

    if (AdvanceFrameCount(stream.frameCount) == 1) {
        // The odd source lines become the history before the interpolation may write
        // over an in-place source.
        for (int row = 0; row < rows; ++row) {
            kernels.frameCopy(LineAt(f.source, 2 * row + 1, f.sourcePitch),
                              state.prevFrame + static_cast<int64_t>(row) * copy.pitch, f.width, 1, f.sourcePitch,
                              copy.pitch);
        }
        kernels.lineInterpolate(f.source, f.destination, f.width, f.height, f.sourcePitch, f.destinationPitch);
        return DI_S_OK;
    }
    kernels.blockAdaptive(f.destination, state.prevFrame, f.source, f.width, f.height, f.sourcePitch,
                          f.destinationPitch, copy.pitch);
    return DI_S_OK;
}

}  // namespace vp
