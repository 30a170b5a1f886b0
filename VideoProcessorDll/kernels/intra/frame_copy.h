// SPDX-License-Identifier: MIT
// FrameCopyKernel: every line copied unchanged (bypass and weave). Writes exactly the
// first 2 x width bytes of destination lines 0..height-1.
#ifndef VP_KERNELS_INTRA_FRAME_COPY_H
#define VP_KERNELS_INTRA_FRAME_COPY_H

#include "kernels/kernel.h"

namespace vp {

KernelFunction FrameCopyKernel_Scalar;

}  // namespace vp

#endif  // VP_KERNELS_INTRA_FRAME_COPY_H
