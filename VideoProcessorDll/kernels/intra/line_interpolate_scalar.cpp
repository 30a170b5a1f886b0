// Scalar LineInterpolateKernel: the line plan with byte-by-byte rows.
#include "kernels/intra/line_interpolate.h"

#include "kernels/intra/intra_plan.h"
#include "kernels/scalar_rows.h"

namespace vp {

void LineInterpolateKernel_Scalar(const uint8_t* src, uint8_t* dst, int width, int height,
                                  int srcPitch, int dstPitch) {
    LineInterpolatePlan<scalar::LineRows>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
