// SPDX-License-Identifier: MIT
// Scalar LineInterpolateKernel: the line plan with byte-by-byte rows.
#include "kernels/intra/line_interpolate.h"

#include "kernels/intra/intra_plan.h"
#include "kernels/scalar_rows.h"

namespace vp {
namespace {

struct InterpolateRows : scalar::LineRows {
    // Lines 2k .. 2k + 3: each even line copied, each odd line the average of the even
    // lines around it.
    static void TwoPairs(const uint8_t* e0, const uint8_t* e1, const uint8_t* e2, uint8_t* d0, uint8_t* d1,
                         uint8_t* d2, uint8_t* d3, int64_t n, const uint8_t*, const uint8_t*) {
        Average(e0, e1, d1, n);
        Copy(e0, d0, n);
        Average(e1, e2, d3, n);
        Copy(e1, d2, n);
    }
};

}  // namespace

void LineInterpolateKernel_Scalar(const uint8_t* src, uint8_t* dst, int width, int height,
                                  int srcPitch, int dstPitch) {
    LineInterpolatePlan<InterpolateRows>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
