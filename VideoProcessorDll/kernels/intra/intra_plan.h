// The frame plans of the intra kernels, written once for both twins: which lines each
// kernel copies, averages or blends, in which order. A twin supplies the rows as a type
// with static functions: Copy(s, d, n) and Average(a, b, d, n) over n bytes, and for the
// blend BlendPair(s0, s1, s2, s3, d1, d2, n, ahead0, ahead1), the two output lines of a
// pair from the four source lines around them (ahead0 and ahead1: lines the pair after
// next reads, which a twin may fetch early).
#ifndef VP_KERNELS_INTRA_INTRA_PLAN_H
#define VP_KERNELS_INTRA_INTRA_PLAN_H

#include <cstdint>

#include "common/frame_size.h"

namespace vp {

template <typename Rows>
void CopyFramePlan(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    for (int r = 0; r < height; ++r) Rows::Copy(LineAt(src, r, srcPitch), LineAt(dst, r, dstPitch), n);
}

// With pairs = height / 2: pairs 0..pairs-2 give S(2k) and avg(S(2k), S(2k+2)); the last
// pair is copied whole, and so is the last line of an odd height (line 0 alone for
// height 1).
template <typename Rows>
void LineInterpolatePlan(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    const int pairs = height / 2;
    for (int k = 0; k + 1 < pairs; ++k) {
        const uint8_t* above = LineAt(src, 2 * k, srcPitch);
        // The odd line is written from even lines only, so in place it reads nothing
        // that this pass has already written; the even line is its own source anyway.
        Rows::Average(above, LineAt(src, 2 * k + 2, srcPitch), LineAt(dst, 2 * k + 1, dstPitch), n);
        Rows::Copy(above, LineAt(dst, 2 * k, dstPitch), n);
    }
    // The last odd line has no even line below it: the last pair is woven.
    if (pairs >= 1) {
        Rows::Copy(LineAt(src, 2 * pairs - 2, srcPitch), LineAt(dst, 2 * pairs - 2, dstPitch), n);
        Rows::Copy(LineAt(src, 2 * pairs - 1, srcPitch), LineAt(dst, 2 * pairs - 1, dstPitch), n);
    }
    if (height & 1) Rows::Copy(LineAt(src, height - 1, srcPitch), LineAt(dst, height - 1, dstPitch), n);
}

// Line 0 copied, then lines taken in pairs (2j+1, 2j+2), each blended from the four
// source lines 2j..2j+3; BlendPair forms both outputs before it stores either, so in
// place the odd line sees the blended even line above it. The line after the last pair
// is copied, and so is the last line of an odd height.
template <typename Rows>
void BlendPlan(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    Rows::Copy(src, dst, n);
    if (height == 1) return;
    const int pairs = (height - 2) / 2;
    for (int j = 0; j < pairs; ++j) {
        const int L = 2 * j + 1;
        // The lines two pairs ahead; past the frame's end the last line stands in, so no
        // address outside the frame is formed.
        const int ahead = L + 6 < height ? L + 5 : height - 1;
        Rows::BlendPair(LineAt(src, L - 1, srcPitch), LineAt(src, L, srcPitch), LineAt(src, L + 1, srcPitch),
                        LineAt(src, L + 2, srcPitch), LineAt(dst, L, dstPitch), LineAt(dst, L + 1, dstPitch), n,
                        LineAt(src, ahead, srcPitch), LineAt(src, ahead + (ahead + 1 < height ? 1 : 0), srcPitch));
    }
    // The line after the last pair has no line below it.
    Rows::Copy(LineAt(src, 2 * pairs + 1, srcPitch), LineAt(dst, 2 * pairs + 1, dstPitch), n);
    if (height & 1) Rows::Copy(LineAt(src, height - 1, srcPitch), LineAt(dst, height - 1, dstPitch), n);
}

}  // namespace vp

#endif  // VP_KERNELS_INTRA_INTRA_PLAN_H
