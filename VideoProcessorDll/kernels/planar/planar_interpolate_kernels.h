// The table of the planar mode's plane interpolation kernels: scalar entries, replaced by
// the SSE3 ones when the processor has SSE3. Callers use the by-role functions below.
#ifndef VP_KERNELS_PLANAR_PLANAR_INTERPOLATE_KERNELS_H
#define VP_KERNELS_PLANAR_PLANAR_INTERPOLATE_KERNELS_H

#include <cstdint>

namespace vp {

using PlaneInterpolateFn = void (*)(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                    const uint8_t* next, int width, int height);

struct PlanarInterpolateKernels {
    PlaneInterpolateFn luma;
    PlaneInterpolateFn chroma;
};

PlanarInterpolateKernels GetPlanarInterpolateKernels();

// Through the table; see luma_interpolate.h and chroma_interpolate.h.
void InterpolateLumaPlane(uint8_t* result, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                          int width, int height);
void InterpolateChromaPlane(uint8_t* result, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                            int width, int height);

}  // namespace vp

#endif  // VP_KERNELS_PLANAR_PLANAR_INTERPOLATE_KERNELS_H
