// ProcessBlockAdaptive: the block-motion adaptive mode. One frame copy at its own
// aligned pitch (prevFrame) holds the previous source frame; the first frame after a
// reset is line-interpolated, every later one goes through the block kernel, which also
// writes the new history.
#include <cstdint>

#include "common/aligned_alloc.h"
#include "deinterlace/deinterlace.h"
#include "deinterlace/mode_support.h"
#include "kernels/two_frame/block_adaptive.h"

int32_t CPelkDeinterlace::ProcessBlockAdaptive(const uint8_t* source, uint8_t* destination, int width,
                                               int height, int sourcePitch, int destinationPitch) {
    // Widths off the 8-pixel grid and frames shorter than one block keep no history.
    int32_t result;
    if (vp::AnswerWithoutHistory(vp::IsBlockAdaptiveSize(width, height), kernels.lineInterpolate, source, destination,
                                 width, height, sourcePitch, destinationPitch, &result)) {
        return result;
    }
    vp::FrameCopyGeometry copy;
    if (!vp::GetFrameCopyGeometry(width, height, &copy)) return DI_E_POINTER;
    if (prevFrame == nullptr) prevFrame = vp::AlignedAlloc(copy.bytes);
    if (prevFrame == nullptr) return DI_E_POINTER;

    // The count wraps after 2^32 frames; the frame that brings it back to 1 starts over.
    vp::AdvanceFrameCount(frameCount);
    if (frameCount == 1) {
        // Copied before the interpolation, which may write over an in-place source.
        kernels.frameCopy(source, prevFrame, width, height, sourcePitch, copy.pitch);
        kernels.lineInterpolate(source, destination, width, height, sourcePitch, destinationPitch);
        return DI_S_OK;
    }
    kernels.blockAdaptive(destination, prevFrame, source, width, height, sourcePitch, destinationPitch, copy.pitch);
    return DI_S_OK;
}
