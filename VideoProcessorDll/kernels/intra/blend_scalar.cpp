// SPDX-License-Identifier: MIT
// Scalar BlendKernel: the blend plan with byte-by-byte rows. Both lines of a pair are
// computed from the four source lines around them before either is stored.
#include "kernels/intra/blend.h"

#include "common/byte_ops.h"
#include "kernels/intra/intra_plan.h"
#include "kernels/scalar_rows.h"

namespace vp {
namespace {

struct BlendRows : scalar::LineRows {
    static void BlendPair(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3, uint8_t* d1,
                          uint8_t* d2, int64_t n, const uint8_t*, const uint8_t*) {
        for (int64_t x = 0; x < n; ++x) {
            const uint8_t a = s0[x], b = s1[x], c = s2[x], e = s3[x];
            d1[x] = Avg(Avg(a, c), b);
            d2[x] = Avg(Avg(b, e), c);
        }
    }
};

}  // namespace

void BlendKernel_Scalar(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                        int dstPitch) {
    BlendPlan<BlendRows>(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
