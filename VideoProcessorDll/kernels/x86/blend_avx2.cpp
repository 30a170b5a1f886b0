// SPDX-License-Identifier: MIT
// AVX2 BlendKernel: the blend plan with rows in 32-byte units, then one 16-byte unit, four
// source lines giving two output lines, avg(avg(above, below), centre) (intra_rows.h).
#include "kernels/x86/intra_rows.h"
#include "kernels/x86/levels.h"

namespace vp {

void BlendKernel_Avx2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    x86::Blend<x86::Ymm, x86::Xmm>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
