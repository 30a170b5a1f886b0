// SPDX-License-Identifier: MIT
// SSE2 LineInterpolateKernel: the line plan with rows in 16-byte units, two line pairs per
// pass with the next pass's even lines fetched ahead (intra_rows.h).
#include "kernels/x86/intra_rows.h"
#include "kernels/x86/levels.h"

namespace vp {

void LineInterpolateKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    x86::LineInterpolate<x86::Xmm>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
