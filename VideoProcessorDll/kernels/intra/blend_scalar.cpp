// Scalar BlendKernel, byte by byte. Lines are blended in pairs (2j+1, 2j+2); both are
// computed from the four lines 2j..2j+3 before either is stored, so that in place the
// odd line sees the blended even line above it, as the vector kernel does.
#include "kernels/intra/blend.h"

#include "common/byte_ops.h"
#include "common/frame_size.h"

namespace vp {
namespace {

void CopyLine(const uint8_t* s, uint8_t* d, int64_t n) {
    for (int64_t x = 0; x < n; ++x) d[x] = s[x];
}

}  // namespace

void BlendKernel_Scalar(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                        int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    CopyLine(src, dst, n);
    if (height == 1) return;
    const int pairs = (height - 2) / 2;
    for (int j = 0; j < pairs; ++j) {
        const int L = 2 * j + 1;
        const uint8_t* s0 = LineAt(src, L - 1, srcPitch);
        const uint8_t* s1 = LineAt(src, L, srcPitch);
        const uint8_t* s2 = LineAt(src, L + 1, srcPitch);
        const uint8_t* s3 = LineAt(src, L + 2, srcPitch);
        uint8_t* d1 = LineAt(dst, L, dstPitch);
        uint8_t* d2 = LineAt(dst, L + 1, dstPitch);
        for (int64_t x = 0; x < n; ++x) {
            const uint8_t a = s0[x], b = s1[x], c = s2[x], e = s3[x];
            d1[x] = Avg(Avg(a, c), b);
            d2[x] = Avg(Avg(b, e), c);
        }
    }
    CopyLine(LineAt(src, 2 * pairs + 1, srcPitch), LineAt(dst, 2 * pairs + 1, dstPitch), n);
    if (height & 1) {
        CopyLine(LineAt(src, height - 1, srcPitch), LineAt(dst, height - 1, dstPitch), n);
    }
}

}  // namespace vp
