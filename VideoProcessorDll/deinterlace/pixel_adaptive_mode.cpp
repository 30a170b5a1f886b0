// ProcessPixelAdaptive: the pixel-motion adaptive mode. The odd field is kept and the
// even lines are decided per pixel. Between frames it keeps the previous source in one
// of two frame copies at their own aligned pitch (swapped after every frame) and the
// motion memory.
#include <cstdint>
#include <utility>

#include "common/aligned_alloc.h"
#include "deinterlace/deinterlace.h"
#include "deinterlace/mode_support.h"
#include "kernels/two_frame/pixel_adaptive.h"

int32_t CPelkDeinterlace::ProcessPixelAdaptive(const uint8_t* source, uint8_t* destination, int width,
                                               int height, int sourcePitch, int destinationPitch) {
    // Widths off the 16-pixel grid and frames too short to smooth keep no history.
    int32_t result;
    if (vp::AnswerWithoutHistory(vp::IsPixelAdaptiveSize(width, height), kernels.lineInterpolate, source, destination,
                                 width, height, sourcePitch, destinationPitch, &result)) {
        return result;
    }
    vp::FrameCopyGeometry copy;
    if (!vp::GetFrameCopyGeometry(width, height, &copy)) return DI_E_POINTER;
    if (prevFrame == nullptr) prevFrame = vp::AlignedAlloc(copy.bytes);
    if (workFrame == nullptr) workFrame = vp::AlignedAlloc(copy.bytes);
    if (prevFrame == nullptr || workFrame == nullptr) return DI_E_POINTER;
    // After a host's FreeBuffers the motion buffers are gone; they come back zero-filled
    // as after a reset. Without them the frame is refused rather than half written.
    if (motionMemory == nullptr || diffMap == nullptr || smoothRows == nullptr) {
        AllocateBuffers();
        if (motionMemory == nullptr || diffMap == nullptr || smoothRows == nullptr) return DI_E_POINTER;
    }

    vp::AdvanceFrameCount(frameCount);
    if (frameCount == 1) {
        // Copied before the interpolation, which may write over an in-place source.
        kernels.frameCopy(source, prevFrame, width, height, sourcePitch, copy.pitch);
        kernels.lineInterpolate(source, destination, width, height, sourcePitch, destinationPitch);
        return DI_S_OK;
    }
    // The frame copy and the field copy in one pass over the source.
    kernels.pixelAdaptiveCopy(source, workFrame, destination, width, height, sourcePitch, copy.pitch,
                              destinationPitch);
    PixelAdaptiveKernel(destination, workFrame, prevFrame, width, height, copy.pitch, destinationPitch);
    std::swap(prevFrame, workFrame);
    return DI_S_OK;
}

int32_t CPelkDeinterlace::PixelAdaptiveKernel(uint8_t* destination, const uint8_t* current,
                                              const uint8_t* previous, int width, int height, int copyPitch,
                                              int destinationPitch) {
    if (diffMap == nullptr || smoothRows == nullptr || motionMemory == nullptr) return DI_E_POINTER;
    const vp::PixelAdaptiveBuffers buffers{motionMemory, diffMap, diffStride, smoothRows};
    kernels.pixelAdaptive(destination, current, previous, width, height, copyPitch, destinationPitch, buffers);
    return DI_S_OK;
}
