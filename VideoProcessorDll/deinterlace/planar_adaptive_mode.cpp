// ProcessPlanarAdaptive: until the mode's own kernel is in place, every frame gets the output the
// mode gives when it has no history, the line interpolation of the current frame.
#include "deinterlace/deinterlace.h"
#include "deinterlace/mode_support.h"
#include "kernels/intra/intra_kernels.h"

int32_t CPelkDeinterlace::ProcessPlanarAdaptive(const uint8_t* source, uint8_t* destination, int width,
                                        int height, int sourcePitch, int destinationPitch) {
    if (!vp::IsBufferableSize(width, height)) return vp::UnbufferableSizeResult(width, height);
    vp::LineInterpolateKernel(source, destination, width, height, sourcePitch, destinationPitch);
    return DI_S_OK;
}

void CPelkDeinterlace::InterpolatePlanarFrame(uint8_t*, const vp::PlaneSet&, const vp::PlaneSet&,
                                              const vp::PlaneSet&, int, int, int) {}
