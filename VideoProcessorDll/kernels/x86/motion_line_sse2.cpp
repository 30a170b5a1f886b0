// SPDX-License-Identifier: MIT
// SSE2 InterpolateMotionLine: rows of 16 pixels per step, then 8 (see motion_line_rows.h,
// whose rows this file builds with the SSE2 forms of Xmm and Xmm8).
#include "kernels/x86/levels.h"
#include "kernels/x86/motion_line_rows.h"

namespace vp {

void InterpolateMotionLine_Sse2(const MotionLine& line) {
    x86::motion::InterpolateLine<x86::Xmm, x86::Xmm8>(line);
}

}  // namespace vp
