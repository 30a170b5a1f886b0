// ProcessPixelAdaptive: the pixel-motion adaptive mode. The odd field is kept and the
// even lines are decided per pixel. Between frames a stream keeps the previous source in
// one of two frame copies at their own aligned pitch (swapped after every frame) and the
// motion memory.
#include <cstdint>
#include <utility>

#include "common/aligned_alloc.h"
#include "deinterlace/deinterlace.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"
#include "kernels/two_frame/pixel_adaptive.h"

namespace {

bool HoldsMotionBuffers(const vp::ModeStream& stream) {
    return stream.motionMemory != nullptr && stream.diffMap != nullptr && stream.smoothRows != nullptr;
}

}  // namespace

int32_t CPelkDeinterlace::ProcessPixelAdaptive(vp::ModeStream& stream, const uint8_t* source,
                                               uint8_t* destination, int width, int height, int sourcePitch,
                                               int destinationPitch) {
    int32_t result;
    if (vp::AnswerWithoutHistory(vp::IsPixelAdaptiveSize(width, height), kernels.lineInterpolate, source, destination,
                                 width, height, sourcePitch, destinationPitch, &result)) {
        return result;
    }
    vp::FrameCopyGeometry copy;
    if (!vp::GetFrameCopyGeometry(width, height, &copy)) return DI_E_POINTER;
    if (stream.prevFrame == nullptr) stream.prevFrame = vp::AlignedAlloc(copy.bytes);
    if (stream.workFrame == nullptr) stream.workFrame = vp::AlignedAlloc(copy.bytes);
    // Without both frame copies the frame is refused rather than answered without history.
    if (stream.prevFrame == nullptr || stream.workFrame == nullptr) return DI_E_POINTER;
    // After a host's FreeBuffers the motion buffers are gone: they are re-created
    // zero-filled, as after a reset, so that the mode keeps working. Without them the
    // frame is refused rather than half written.
    if (!HoldsMotionBuffers(stream)) {
        AllocateMotionBuffers(stream, height);
        if (!HoldsMotionBuffers(stream)) return DI_E_POINTER;
    }

    if (vp::AdvanceFrameCount(stream.frameCount) == 1) {
        vp::StartFrameHistory(kernels, source, destination, stream.prevFrame, copy.pitch, width, height,
                              sourcePitch, destinationPitch);
        return DI_S_OK;
    }
    // The frame copy and the field copy in one pass over the source.
    kernels.pixelAdaptiveCopy(source, stream.workFrame, destination, width, height, sourcePitch, copy.pitch,
                              destinationPitch);
    const vp::PixelAdaptiveBuffers buffers{stream.motionMemory, stream.diffMap, stream.diffStride,
                                           stream.smoothRows};
    kernels.pixelAdaptive(destination, stream.workFrame, stream.prevFrame, width, height, copy.pitch,
                          destinationPitch, buffers);
    std::swap(stream.prevFrame, stream.workFrame);
    return DI_S_OK;
}
