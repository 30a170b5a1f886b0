// SPDX-License-Identifier: MIT
// AVX2 FrameCopyKernel: every line in unaligned 32-byte units, four per step, then 16-byte
// units and bytes; a large aligned destination is streamed.
#include "kernels/x86/intra_rows.h"
#include "kernels/x86/levels.h"

namespace vp {

void FrameCopyKernel_Avx2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    x86::FrameCopy<x86::Ymm, x86::Xmm>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
