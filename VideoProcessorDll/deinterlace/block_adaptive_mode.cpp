// ProcessBlockAdaptive: the block-motion adaptive mode. One frame copy at its own
// aligned pitch (the stream's prevFrame) holds the previous source frame; the first frame
// after a reset is line-interpolated, every later one goes through the block kernel,
// which also writes the new history.
#include <cstdint>

#include "common/aligned_alloc.h"
#include "deinterlace/deinterlace.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"
#include "kernels/two_frame/block_adaptive.h"

int32_t CPelkDeinterlace::ProcessBlockAdaptive(vp::ModeStream& stream, const uint8_t* source,
                                               uint8_t* destination, int width, int height, int sourcePitch,
                                               int destinationPitch) {
    int32_t result;
    if (vp::AnswerWithoutHistory(vp::IsBlockAdaptiveSize(width, height), kernels.lineInterpolate, source, destination,
                                 width, height, sourcePitch, destinationPitch, &result)) {
        return result;
    }
    vp::FrameCopyGeometry copy;
    if (!vp::GetFrameCopyGeometry(width, height, &copy)) return DI_E_POINTER;
    if (stream.prevFrame == nullptr) stream.prevFrame = vp::AlignedAlloc(copy.bytes);
    // Without its history the frame is refused rather than answered without one.
    if (stream.prevFrame == nullptr) return DI_E_POINTER;

    if (vp::AdvanceFrameCount(stream.frameCount) == 1) {
        vp::StartFrameHistory(kernels, source, destination, stream.prevFrame, copy.pitch, width, height,
                              sourcePitch, destinationPitch);
        return DI_S_OK;
    }
    kernels.blockAdaptive(destination, stream.prevFrame, source, width, height, sourcePitch, destinationPitch,
                          copy.pitch);
    return DI_S_OK;
}
