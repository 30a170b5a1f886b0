// SPDX-License-Identifier: MIT
// SSE3 InterpolateChromaPlane: the plane row plan with rows of 16 samples per step, one step
// of 8 where needed, 4-byte edge stores (see planar_rule_sse3.h).
#include "kernels/planar/planar_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/planar_rule_sse3.h"

namespace vp {

void InterpolateChromaPlane_Sse3(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                 const uint8_t* next, int width, int height, LineSpan lines) {
    InterpolatePlanePlan<x86::planar::sse3::PlaneRows<1>>(result, previous, current, next, width, height, lines);
}

}  // namespace vp
