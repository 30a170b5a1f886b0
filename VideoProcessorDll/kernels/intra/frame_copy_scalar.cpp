// SPDX-License-Identifier: MIT
// Scalar FrameCopyKernel: each of the height lines, 2 x width bytes, byte by byte.
#include "kernels/intra/frame_copy.h"

#include "kernels/intra/intra_plan.h"
#include "kernels/scalar_rows.h"

namespace vp {

void FrameCopyKernel_Scalar(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                            int dstPitch) {
    CopyFramePlan<scalar::LineRows>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
