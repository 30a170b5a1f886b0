// SPDX-License-Identifier: MIT
// SSE2 FrameCopyKernel: every line in unaligned 16-byte units, four per step; a large
// aligned destination is streamed.
#include "kernels/x86/intra_rows.h"
#include "kernels/x86/levels.h"

namespace vp {

void FrameCopyKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    x86::FrameCopy<x86::Xmm>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
