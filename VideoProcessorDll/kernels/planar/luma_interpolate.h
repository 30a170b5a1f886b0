// SPDX-License-Identifier: MIT
// InterpolateLumaPlane: the progressive Y plane of the current frame of the planar mode. Even
// rows are kept, odd rows rebuilt sample by sample: an edge-directed spatial prediction over
// five directions, held within a motion margin around the temporal average of the current
// and next frames. width is the frame width.
//
// With s = width rounded down to a multiple of 8 as the row stride of all four planes, it
// writes columns 0 .. s-1 of rows 0 and 1 and, when height is at least 6, of rows
// 2 .. 2 x (height / 2) - 3; other rows keep their contents. It reads rows
// 0 .. 2 x (height / 2) - 1 of the inputs. A plane with s below 16 or fewer than 4 rows is
// left untouched. The result may not overlap an input; no alignment is needed.
#ifndef VP_KERNELS_PLANAR_LUMA_INTERPOLATE_H
#define VP_KERNELS_PLANAR_LUMA_INTERPOLATE_H

#include <cstdint>

#include "common/frame_size.h"

namespace vp {

// The signature of both plane interpolations (this one and chroma_interpolate.h).
using PlaneInterpolateFunction = void(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                      const uint8_t* next, int width, int height, LineSpan lines);
using PlaneInterpolateFn = PlaneInterpolateFunction*;

PlaneInterpolateFunction InterpolateLumaPlane_Scalar;

}  // namespace vp

#endif  // VP_KERNELS_PLANAR_LUMA_INTERPOLATE_H
