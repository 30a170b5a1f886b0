// SPDX-License-Identifier: MIT
// LineInterpolateKernel: the even field kept, each odd line the rounded average of the
// even lines above and below it. The last odd line (no even line below) and the last
// line of an odd height are copied; a single line is copied. Writes exactly the first
// 2 x width bytes of destination lines 0..height-1 and reads only source even lines and
// the copied lines.
#ifndef VP_KERNELS_INTRA_LINE_INTERPOLATE_H
#define VP_KERNELS_INTRA_LINE_INTERPOLATE_H

#include "kernels/kernel.h"

namespace vp {

KernelFunction LineInterpolateKernel_Scalar;

}  // namespace vp

#endif  // VP_KERNELS_INTRA_LINE_INTERPOLATE_H
