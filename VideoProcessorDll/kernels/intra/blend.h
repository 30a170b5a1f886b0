// SPDX-License-Identifier: MIT
// BlendKernel: line 0 copied, then lines taken in pairs (2j+1, 2j+2) and each blended as
// avg(avg(above, below), centre); the line after the last pair is copied, and so is the
// last line of an odd height. Writes exactly the first 2 x width bytes of destination
// lines 0..height-1. Source and destination the same frame (same base and pitch) give the
// same bytes as two frames.
#ifndef VP_KERNELS_INTRA_BLEND_H
#define VP_KERNELS_INTRA_BLEND_H

#include "kernels/kernel.h"

namespace vp {

KernelFunction BlendKernel_Scalar;

}  // namespace vp

#endif  // VP_KERNELS_INTRA_BLEND_H
