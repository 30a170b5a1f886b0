// InterpolateChromaPlane: the progressive U plane of the current frame of the planar mode,
// by the luma method (luma_interpolate.h: the same rows written and read, the same edge
// columns, margin, comb check and clamp) with a spatial prediction over three directions.
// width is the chroma plane width, the frame width / 2.
#ifndef VP_KERNELS_PLANAR_CHROMA_INTERPOLATE_H
#define VP_KERNELS_PLANAR_CHROMA_INTERPOLATE_H

#include <cstdint>

namespace vp {

void InterpolateChromaPlane_Scalar(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                   const uint8_t* next, int width, int height);
void InterpolateChromaPlane_Sse3(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                 const uint8_t* next, int width, int height);
void InterpolateChromaPlane_Avx2(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                 const uint8_t* next, int width, int height);
void InterpolateChromaPlane_Avx512(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                 const uint8_t* next, int width, int height);

}  // namespace vp

#endif  // VP_KERNELS_PLANAR_CHROMA_INTERPOLATE_H
