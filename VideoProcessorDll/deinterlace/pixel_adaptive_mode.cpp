// ProcessPixelAdaptive: until the mode's own kernel is in place, every frame gets the output the
// mode gives when it has no history, the line interpolation of the current frame.
#include "deinterlace/deinterlace.h"
#include "deinterlace/mode_support.h"
#include "kernels/intra/intra_kernels.h"

int32_t CPelkDeinterlace::ProcessPixelAdaptive(const uint8_t* source, uint8_t* destination, int width,
                                        int height, int sourcePitch, int destinationPitch) {
    if (!vp::IsBufferableSize(width, height)) return vp::UnbufferableSizeResult(width, height);
    vp::LineInterpolateKernel(source, destination, width, height, sourcePitch, destinationPitch);
    return DI_S_OK;
}

int32_t CPelkDeinterlace::PixelAdaptiveKernel(uint8_t*, const uint8_t*, const uint8_t*, int, int, int, int) {
    return DI_E_POINTER;
}
