// SPDX-License-Identifier: MIT
// SSE2 BlendKernel: the blend plan with rows of two 16-byte units per step, then one,
// four source lines giving two output lines, avg(avg(above, below), centre)
// (intra_rows.h).
#include "kernels/x86/intra_rows.h"
#include "kernels/x86/levels.h"

namespace vp {

void BlendKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    x86::Blend<x86::Twice<x86::Xmm>, x86::Xmm>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
