// SPDX-License-Identifier: MIT
// The frame plans of the intra kernels, written once for both twins: which lines each
// kernel copies, averages or blends, in which order. A twin supplies the rows as a type
// with static functions: Copy(s, d, n) and Average(a, b, d, n) over n bytes, for the line
// interpolation TwoPairs (below), and for the blend BlendPair(s0, s1, s2, s3, d1, d2, n,
// ahead0, ahead1), the two output lines of a pair from the four source lines around them
// (ahead0 and ahead1: lines the pair after next reads, which a twin may fetch early).
#ifndef VP_KERNELS_INTRA_INTRA_PLAN_H
#define VP_KERNELS_INTRA_INTRA_PLAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/byte_ops.h"
#include "common/frame_size.h"

namespace vp {

// Helpers of the plans, with internal linkage, so that no level's copy stands in for
// another's.
namespace {

// Byte x of lines 2k .. 2k + 3 of the line interpolation (TwoPairs), for the bytes after
// a twin's last whole unit.
inline void TwoPairsByte(const uint8_t* e0, const uint8_t* e1, const uint8_t* e2, uint8_t* d0, uint8_t* d1,
                         uint8_t* d2, uint8_t* d3, int64_t x) {
    const uint8_t v0 = e0[x], v1 = e1[x], v2 = e2[x];
    d0[x] = v0;
    d1[x] = Avg(v0, v1);
    d2[x] = v1;
    d3[x] = Avg(v1, v2);
}

// The lines two pairs after the blend pair at line L; past the frame's end the last line
// stands in, so that no address outside the frame is formed.
inline void BlendAheadLines(int L, int height, int* ahead0, int* ahead1) {
    *ahead0 = L + 6 < height ? L + 5 : height - 1;
    *ahead1 = *ahead0 + (*ahead0 + 1 < height ? 1 : 0);
}

}  // namespace

template <typename Rows>
void CopyFramePlan(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    for (int r = 0; r < height; ++r) Rows::Copy(LineAt(src, r, srcPitch), LineAt(dst, r, dstPitch), n);
}

// With pairs = height / 2: pairs 0..pairs-2 give S(2k) and avg(S(2k), S(2k+2)); the last
// pair is copied whole, and so is the last line of an odd height (line 0 alone for
// height 1). Where destination lines do not overlap, the pairs are taken two at a time,
// so that each even line is read once: Rows::TwoPairs(e0, e1, e2, d0, d1, d2, d3, n,
// ahead0, ahead1) writes lines 2k .. 2k+3 from the even lines e0 = S(2k), e1 = S(2k+2),
// e2 = S(2k+4) in any order; ahead0 and ahead1 are the even lines the next pass reads,
// which a twin may fetch early (the kernel reads every other line, a stride the hardware
// prefetchers do not follow). Overlapping destination lines are written one whole line
// after the other, odd line first, since there the order decides the bytes.
template <typename Rows>
void LineInterpolatePlan(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    const auto S = [&](int r) { return LineAt(src, r, srcPitch); };
    const auto D = [&](int r) { return LineAt(dst, r, dstPitch); };
    const int pairs = height / 2;
    const bool separateLines = (dstPitch < 0 ? -static_cast<int64_t>(dstPitch) : dstPitch) >= n;
    int k = 0;
    // Pairs k and k + 1 both have an even line below them while k + 1 <= pairs - 2. The
    // odd lines are written from even lines only, so in place a pass reads nothing that
    // it has already written; an even line is its own source anyway.
    for (; separateLines && k + 2 < pairs; k += 2) {
        const int r = 2 * k;
        // Near the end the last line stands in, so no address outside the frame is formed.
        const int ahead0 = r + 6 < height ? r + 6 : height - 1;
        const int ahead1 = r + 8 < height ? r + 8 : height - 1;
        Rows::TwoPairs(S(r), S(r + 2), S(r + 4), D(r), D(r + 1), D(r + 2), D(r + 3), n, S(ahead0), S(ahead1));
    }
    for (; k + 1 < pairs; ++k) {
        Rows::Average(S(2 * k), S(2 * k + 2), D(2 * k + 1), n);
        Rows::Copy(S(2 * k), D(2 * k), n);
    }
    // The last odd line has no even line below it: the last pair is woven.
    if (pairs >= 1) {
        Rows::Copy(S(2 * pairs - 2), D(2 * pairs - 2), n);
        Rows::Copy(S(2 * pairs - 1), D(2 * pairs - 1), n);
    }
    if (height & 1) Rows::Copy(S(height - 1), D(height - 1), n);
}

// Widest column strip of an in-place blend: its two saved strip lines live on the stack,
// and a line of up to this many bytes is one strip.
constexpr int64_t kBlendStripBytes = 4096;

// The pairs of a blend with source and destination the same frame. Pair j reads source
// lines 2j..2j+3 and overwrites 2j+1 and 2j+2, so line 2j, overwritten by the pair
// before, and line 2j+2 come from saved copies of the source's lines; line 2j+1 is read
// and rewritten unit by unit in the same place, which the rows allow. The blend is
// column-independent: the frame is taken in column strips, so that the saved lines are
// strip lines on the stack, and gives the bytes of two separate frames.
template <typename Rows>
void BlendPairsInPlace(uint8_t* frame, int pitch, int64_t n, int height, int pairs) {
    alignas(64) uint8_t saved[2][kBlendStripBytes];
    for (int64_t x = 0; x < n; x += kBlendStripBytes) {
        const int64_t m = n - x < kBlendStripBytes ? n - x : kBlendStripBytes;
        const auto line = [&](int r) { return LineAt(frame, r, pitch) + x; };
        int above = 0;  // the saved copy of the line above the pair
        std::memcpy(saved[above], line(0), static_cast<size_t>(m));
        for (int j = 0; j < pairs; ++j) {
            const int L = 2 * j + 1;
            uint8_t* const centreBelow = saved[above ^ 1];
            std::memcpy(centreBelow, line(L + 1), static_cast<size_t>(m));
            int ahead0 = 0, ahead1 = 0;
            BlendAheadLines(L, height, &ahead0, &ahead1);
            Rows::BlendPair(saved[above], line(L), centreBelow, line(L + 2), line(L), line(L + 1), m, line(ahead0),
                            line(ahead1));
            above ^= 1;
        }
    }
}

// Line 0 copied, then lines taken in pairs (2j+1, 2j+2), each blended from the four
// source lines 2j..2j+3. BlendPair forms both outputs of a unit from its four source
// units before it stores either. The line after the last pair is copied, and so is the
// last line of an odd height. Source and destination the same frame (same base, same
// pitch) give the bytes of two frames.
template <typename Rows>
void BlendPlan(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    Rows::Copy(src, dst, n);
    if (height == 1) return;
    const int pairs = (height - 2) / 2;
    if (src == dst && srcPitch == dstPitch) {
        BlendPairsInPlace<Rows>(dst, dstPitch, n, height, pairs);
    } else {
        for (int j = 0; j < pairs; ++j) {
            const int L = 2 * j + 1;
            int ahead0 = 0, ahead1 = 0;
            BlendAheadLines(L, height, &ahead0, &ahead1);
            Rows::BlendPair(LineAt(src, L - 1, srcPitch), LineAt(src, L, srcPitch), LineAt(src, L + 1, srcPitch),
                            LineAt(src, L + 2, srcPitch), LineAt(dst, L, dstPitch), LineAt(dst, L + 1, dstPitch), n,
                            LineAt(src, ahead0, srcPitch), LineAt(src, ahead1, srcPitch));
        }
    }
    // The line after the last pair has no line below it.
    Rows::Copy(LineAt(src, 2 * pairs + 1, srcPitch), LineAt(dst, 2 * pairs + 1, dstPitch), n);
    if (height & 1) Rows::Copy(LineAt(src, height - 1, srcPitch), LineAt(dst, height - 1, dstPitch), n);
}

}  // namespace vp

#endif  // VP_KERNELS_INTRA_INTRA_PLAN_H
