// SPDX-License-Identifier: MIT
// InterpolateChromaPlane: the progressive U plane of the current frame of the planar mode,
// by the luma method (luma_interpolate.h: the same rows written and read, the same edge
// columns, margin, comb check and clamp) with a spatial prediction over three directions.
// width is the chroma plane width, the frame width / 2.
#ifndef VP_KERNELS_PLANAR_CHROMA_INTERPOLATE_H
#define VP_KERNELS_PLANAR_CHROMA_INTERPOLATE_H

#include "kernels/planar/luma_interpolate.h"

namespace vp {

PlaneInterpolateFunction InterpolateChromaPlane_Scalar;

}  // namespace vp

#endif  // VP_KERNELS_PLANAR_CHROMA_INTERPOLATE_H
