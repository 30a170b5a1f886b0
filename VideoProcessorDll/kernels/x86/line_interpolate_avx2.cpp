// SPDX-License-Identifier: MIT
// AVX2 LineInterpolateKernel: the line plan with rows in 32-byte units, then one 16-byte
// unit, two line pairs per pass with the next pass's even lines fetched ahead
// (intra_rows.h).
#include "kernels/x86/intra_rows.h"
#include "kernels/x86/levels.h"

namespace vp {

void LineInterpolateKernel_Avx2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    x86::LineInterpolate<x86::Ymm, x86::Xmm>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
