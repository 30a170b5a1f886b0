// SPDX-License-Identifier: MIT
// AVX2 InterpolateChromaPlane: the plane row plan with rows of 32 samples per step, then
// one step each of 16 and 8 where the inner width needs them (see planar_rule_avx2.h).
#include "kernels/planar/planar_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/planar_rule_avx2.h"

namespace vp {

void InterpolateChromaPlane_Avx2(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                 const uint8_t* next, int width, int height, LineSpan lines) {
    using Rows = x86::planar::PlaneRows<1, x86::Ymm, x86::Xmm, x86::Xmm8>;
    InterpolatePlanePlan<Rows>(result, previous, current, next, width, height, lines);
}

}  // namespace vp
