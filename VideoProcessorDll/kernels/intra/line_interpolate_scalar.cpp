// Scalar LineInterpolateKernel, byte by byte. With pairs = height / 2: pairs 0..pairs-2
// give S(2k) and avg(S(2k), S(2k+2)); the last pair is copied whole, and so is the
// last line of an odd height (line 0 alone for height 1).
#include "kernels/intra/line_interpolate.h"

#include "common/byte_ops.h"
#include "common/frame_size.h"

namespace vp {
namespace {

void CopyLine(const uint8_t* s, uint8_t* d, int64_t n) {
    for (int64_t x = 0; x < n; ++x) d[x] = s[x];
}

}  // namespace

void LineInterpolateKernel_Scalar(const uint8_t* src, uint8_t* dst, int width, int height,
                                  int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    const int pairs = height / 2;
    for (int k = 0; k + 1 < pairs; ++k) {
        const uint8_t* above = LineAt(src, 2 * k, srcPitch);
        const uint8_t* below = LineAt(src, 2 * k + 2, srcPitch);
        uint8_t* even = LineAt(dst, 2 * k, dstPitch);
        uint8_t* odd = LineAt(dst, 2 * k + 1, dstPitch);
        // The odd line first: in place, the even line is its own source anyway.
        for (int64_t x = 0; x < n; ++x) odd[x] = Avg(above[x], below[x]);
        CopyLine(above, even, n);
    }
    if (pairs >= 1) {
        CopyLine(LineAt(src, 2 * pairs - 2, srcPitch), LineAt(dst, 2 * pairs - 2, dstPitch), n);
        CopyLine(LineAt(src, 2 * pairs - 1, srcPitch), LineAt(dst, 2 * pairs - 1, dstPitch), n);
    }
    if (height & 1) {
        CopyLine(LineAt(src, height - 1, srcPitch), LineAt(dst, height - 1, dstPitch), n);
    }
}

}  // namespace vp
