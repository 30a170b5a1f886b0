// SPDX-License-Identifier: MIT
// Scalar InterpolateLumaPlane: the plane row plan with rows one sample at a time.
#include "kernels/planar/luma_interpolate.h"

#include "kernels/planar/planar_plan.h"
#include "kernels/planar/planar_rule.h"

namespace vp {

void InterpolateLumaPlane_Scalar(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                 const uint8_t* next, int width, int height, LineSpan lines) {
    InterpolatePlanePlan<planar_rule::PlaneRows<2>>(result, previous, current, next, width, height, lines);
}

}  // namespace vp
