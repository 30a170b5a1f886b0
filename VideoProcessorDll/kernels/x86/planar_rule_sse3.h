// SPDX-License-Identifier: MIT
// The per-sample rule of the planar mode (see planar_rule.h) for 16 or 8 samples at once
// in SSE2 byte arithmetic, and the rows of the SSE3 plane interpolation. Without the
// signed byte min and max of SSE4.1, the comb check keeps its signed values with the sign
// bit flipped instead of running the rule of planar_rule_avx2.h on Xmm. Include it only
// from files built for SSE3. Internal linkage, as in byte_vectors.h.
//
// A call rebuilds row y at columns x .. x + 15 (x .. x + 7 for the 8-lane forms, whose
// result is in the low 8 bytes; the high 8 are unspecified). `prev`, `cur` and `next` point
// at sample (y, x) of their planes and `stride` is the row distance of all three. The rows
// above and below of `cur` are read from columns x - 3 .. x + 18 (x - 3 .. x + 10 for
// 8 lanes), one load per neighbour offset, so a group with at least 3 columns of the row
// on either side never reads outside the row. The other rows are read at columns x .. x + 15
// (x + 7): prev rows y +- 1, cur and next rows y and y +- 1, and cur and next rows y +- 2
// with the checked margin only.
//
// Every lane gives exactly the scalar rule's value, with no per-sample branch: scores are
// saturated byte sums, choices and the clamp are comparison masks.
#ifndef VP_KERNELS_X86_PLANAR_RULE_SSE3_H
#define VP_KERNELS_X86_PLANAR_RULE_SSE3_H

#include <cstddef>
#include <cstdint>

#include "kernels/planar/planar_rule.h"
#include "kernels/x86/byte_vectors.h"

namespace vp {
namespace x86 {
namespace planar {
namespace sse3 {
namespace {

template <int kLanes>
inline __m128i LoadCentre(const uint8_t* p) {
    static_assert(kLanes == 8 || kLanes == 16, "8 or 16 lanes");
    if (kLanes == 16) return Xmm::Load(p);
    return Xmm8::Load(p);
}

// The samples of one row at columns x + o, for o = -3 .. +3: one unaligned load per
// offset, which costs less than shifting two loads into place at every offset.
template <int kLanes>
struct ShiftedRow {
    const uint8_t* row;

    explicit ShiftedRow(const uint8_t* p) : row(p) {}

    template <int kOffset>
    __m128i At() const {
        static_assert(kOffset >= -3 && kOffset <= 3, "columns x - 3 .. x + 3");
        return LoadCentre<kLanes>(row + kOffset);
    }
};

// Score of direction j: saturated sum of |above[x+j+k] - below[x-j+k]| for k = -1, 0, 1,
// returned with the sign flipped for the strict comparisons.
template <int kJ, int kLanes>
inline __m128i FlippedScore(const ShiftedRow<kLanes>& above, const ShiftedRow<kLanes>& below) {
    const __m128i a = Xmm::AbsDiff(above.template At<kJ - 1>(), below.template At<-kJ - 1>());
    const __m128i b = Xmm::AbsDiff(above.template At<kJ>(), below.template At<-kJ>());
    const __m128i c = Xmm::AbsDiff(above.template At<kJ + 1>(), below.template At<-kJ + 1>());
    return Xmm::Key(_mm_adds_epu8(_mm_adds_epu8(a, b), c));
}

template <int kJ, int kLanes>
inline __m128i Prediction(const ShiftedRow<kLanes>& above, const ShiftedRow<kLanes>& below) {
    return _mm_avg_epu8(above.template At<kJ>(), below.template At<-kJ>());
}

// Spatial prediction over directions -reach .. +reach, chosen as in the scalar rule.
template <int kReach, int kLanes>
inline __m128i SpatialPrediction(const ShiftedRow<kLanes>& above, const ShiftedRow<kLanes>& below) {
    static_assert(kReach == 1 || kReach == 2, "three or five directions");
    const __m128i s0 = FlippedScore<0>(above, below);
    const __m128i sLeft = FlippedScore<-1>(above, below);
    const __m128i sRight = FlippedScore<1>(above, below);
    __m128i left = Prediction<-1>(above, below);
    __m128i right = Prediction<1>(above, below);
    if (kReach == 2) {
        left = Xmm::Select(Xmm::Less(FlippedScore<-2>(above, below), sLeft), Prediction<-2>(above, below), left);
        right = Xmm::Select(Xmm::Less(FlippedScore<2>(above, below), sRight), Prediction<2>(above, below), right);
    }
    const __m128i rightOrVertical = Xmm::Select(Xmm::Less(sRight, s0), right, Prediction<0>(above, below));
    return Xmm::Select(Xmm::Less(sLeft, s0), left, rightOrVertical);
}

// Half units of the comb check, (v + 1) >> 1 capped at 127.
inline __m128i Half(__m128i v) { return _mm_min_epu8(_mm_avg_epu8(v, _mm_setzero_si128()), _mm_set1_epi8(127)); }

template <int kReach, PlanarMargin kMargin, int kLanes>
inline __m128i RuleLanes(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, ptrdiff_t stride) {
    const ShiftedRow<kLanes> above(cur - stride);
    const ShiftedRow<kLanes> below(cur + stride);
    const __m128i sp = SpatialPrediction<kReach>(above, below);

    const __m128i curAbove = above.template At<0>();
    const __m128i curBelow = below.template At<0>();
    const __m128i curRow = LoadCentre<kLanes>(cur);
    const __m128i nextRow = LoadCentre<kLanes>(next);
    const __m128i d = _mm_avg_epu8(curRow, nextRow);
    // |cur - next| >> 1: a 16-bit shift, with the bit that crosses from the next byte cleared.
    const __m128i t0 = _mm_and_si128(_mm_srli_epi16(Xmm::AbsDiff(curRow, nextRow), 1), _mm_set1_epi8(0x7F));
    const __m128i t1 = _mm_avg_epu8(Xmm::AbsDiff(LoadCentre<kLanes>(prev - stride), curAbove),
                                    Xmm::AbsDiff(LoadCentre<kLanes>(prev + stride), curBelow));
    const __m128i t2 = _mm_avg_epu8(Xmm::AbsDiff(LoadCentre<kLanes>(next - stride), curAbove),
                                    Xmm::AbsDiff(LoadCentre<kLanes>(next + stride), curBelow));
    const __m128i m = _mm_max_epu8(t0, _mm_max_epu8(t1, t2));

    __m128i band = m;
    if (kMargin == PlanarMargin::kChecked) {
        // Signed differences of half units (each 0..127), held with the sign bit flipped
        // (value + 128) so that the unsigned byte min and max order them as signed values.
        const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
        const __m128i hd = _mm_or_si128(Half(d), bias);
        const __m128i hu = Half(curAbove);
        const __m128i hl = Half(curBelow);
        const __m128i hb = _mm_or_si128(
            _mm_and_si128(_mm_srli_epi16(_mm_avg_epu8(LoadCentre<kLanes>(cur - 2 * stride),
                                                      LoadCentre<kLanes>(next - 2 * stride)),
                                         1),
                          _mm_set1_epi8(0x7F)),
            bias);
        const __m128i hf = _mm_or_si128(
            _mm_and_si128(_mm_srli_epi16(_mm_avg_epu8(LoadCentre<kLanes>(cur + 2 * stride),
                                                      LoadCentre<kLanes>(next + 2 * stride)),
                                         1),
                          _mm_set1_epi8(0x7F)),
            bias);
        const __m128i e1 = _mm_sub_epi8(hd, hu), e2 = _mm_sub_epi8(hd, hl);
        const __m128i e3 = _mm_sub_epi8(hb, hu), e4 = _mm_sub_epi8(hf, hl);
        const __m128i hi = _mm_max_epu8(_mm_max_epu8(e1, e2), _mm_min_epu8(e3, e4));
        const __m128i lo = _mm_min_epu8(_mm_min_epu8(e1, e2), _mm_max_epu8(e3, e4));
        // -hi in the same form is 256 - (hi + 128) + 128 = 0 - (hi + 128), modulo 256.
        const __m128i minusHi = _mm_sub_epi8(_mm_setzero_si128(), hi);
        const __m128i r = _mm_max_epu8(_mm_or_si128(Half(m), bias), _mm_max_epu8(minusHi, lo));
        const __m128i halfBand = _mm_xor_si128(r, bias);  // r is never negative
        band = _mm_add_epi8(halfBand, halfBand);
    }

    return _mm_max_epu8(_mm_subs_epu8(d, band), _mm_min_epu8(_mm_adds_epu8(d, band), sp));
}

// The rows of the plane interpolation (planar_plan.h): inner columns 16 at a time, then
// one step of 8 when the inner width is not a multiple of 16; edge columns with one
// 4-byte load per row and one 4-byte store.
template <int kReach>
struct PlaneRows {
    static void CopyPlaneRows(const uint8_t* s, uint8_t* d, int64_t n) { CopyRow<false, Xmm>(s, d, n); }

    static void Edge(uint8_t* out, const uint8_t* cur, ptrdiff_t stride) {
        Xmm4::Store(out, Xmm::Avg(Xmm4::Load(cur - stride), Xmm4::Load(cur + stride)));
    }

    static void Inner(uint8_t* out, const uint8_t* prev, const uint8_t* cur, const uint8_t* next, int64_t count,
                      ptrdiff_t stride, bool fetchAhead) {
        int64_t x = 0;
        for (; x + 16 <= count; x += 16) {
            // The rows this row's successor reads first are fetched one row pair ahead.
            if (fetchAhead && (x & 63) == 0) {
                Prefetch(cur + 3 * stride + x);
                Prefetch(cur + 4 * stride + x);
                Prefetch(next + 3 * stride + x);
                Prefetch(next + 4 * stride + x);
                Prefetch(prev + 3 * stride + x);
            }
            Xmm::Store(out + x, RuleLanes<kReach, PlanarMargin::kChecked, 16>(prev + x, cur + x, next + x, stride));
        }
        if (x < count) {
            Xmm8::Store(out + x, RuleLanes<kReach, PlanarMargin::kChecked, 8>(prev + x, cur + x, next + x, stride));
        }
    }
};

}  // namespace
}  // namespace sse3
}  // namespace planar
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_PLANAR_RULE_SSE3_H
