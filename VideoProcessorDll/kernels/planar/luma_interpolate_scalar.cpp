// Scalar InterpolateLumaPlane: the row plan and the per-sample rule, one sample at a time.
#include "kernels/planar/luma_interpolate.h"

#include "kernels/planar/planar_rule.h"

namespace vp {

void InterpolateLumaPlane_Scalar(uint8_t* result, const uint8_t* previous, const uint8_t* current,
                                 const uint8_t* next, int width, int height) {
    planar_rule::InterpolatePlane<2>(result, previous, current, next, width, height);
}

}  // namespace vp
