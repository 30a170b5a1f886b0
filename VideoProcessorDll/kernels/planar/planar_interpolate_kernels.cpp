/*
 * Chooses the luma and chroma plane interpolators at run time and forwards each by-role call
 * through that choice, building the table afresh per call so no state is shared.
 */
#include "kernels/planar/planar_interpolate_kernels.h"

#include "common/cpu.h"
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"

namespace vp {

PlanarInterpolateKernels GetPlanarInterpolateKernels() {
    PlanarInterpolateKernels k{InterpolateLumaPlane_Scalar, InterpolateChromaPlane_Scalar};
#if defined(VP_HAVE_SIMD)
    // Both entries are replaced together, so a table never mixes scalar and SSE3; without
    // VP_HAVE_SIMD the scalar pair set above stands.
    if (CpuHas(kCpuPlanarSimd)) {
        k.luma = InterpolateLumaPlane_Sse3;
        k.chroma = InterpolateChromaPlane_Sse3;
    }
#endif
    return k;
}

void InterpolateLumaPlane(uint8_t* result, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                          int width, int height) {
    GetPlanarInterpolateKernels().luma(result, previous, current, next, width, height);
}

void InterpolateChromaPlane(uint8_t* result, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                            int width, int height) {
    GetPlanarInterpolateKernels().chroma(result, previous, current, next, width, height);
}

}  // namespace vp
