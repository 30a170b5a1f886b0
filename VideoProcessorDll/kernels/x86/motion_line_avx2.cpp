// SPDX-License-Identifier: MIT
// AVX2 InterpolateMotionLine: rows of 32 pixels per step, then 16 and 8 for what is left
// (see motion_line_rows.h).
#include "kernels/x86/levels.h"
#include "kernels/x86/motion_line_rows.h"

namespace vp {

void InterpolateMotionLine_Avx2(const MotionLine& line) {
    x86::motion::InterpolateLine<x86::Ymm, x86::Xmm, x86::Xmm8>(line);
}

}  // namespace vp
