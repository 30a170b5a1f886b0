// SPDX-License-Identifier: MIT
// AVX2 SearchMotionField: the SSE2 block costs for single candidates, and the 15 vectors
// the horizontal steps can reach costed in one call from loads they share.
//
// The reach of a winner w is vx2 = w.vx2 - 7 .. w.vx2 + 7 at w.vy. Around the even e =
// w.vx2 - (w.vx2 & 1), the 16 vectors vx2 = e + k, k = -7..8, cover it, and each reads 8
// samples of every block row from one of two 16-sample windows per side, at an offset
// that depends on k alone: on the side of field k - 1 (displacement -vx2 half pixels)
// the whole samples from column -e/2 - 4 for even k, at offset 4 - k/2, or their
// averages with the next column for odd k, at 4 - (k + 1)/2; on the side of field k + 1
// (+vx2) the same from column e/2 - 4, at 4 + k/2 for even k and 4 + (k - 1)/2 for odd k.
// Two block rows travel in the two 128-bit lanes of a register, so one byte shift by an
// immediate places both rows of a vector; two vectors' rows share one psadbw. The
// penalties and the ranges are applied to eight vectors at once.
#include <immintrin.h>

#include <cstdint>

#include "kernels/motion/motion_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/motion_search_rows.h"

namespace vp {
namespace {

// 16 samples from `p` of rows r (low lane) and r + 1 (high lane).
inline __m256i TwoRows(const uint8_t* p, int64_t pitch) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pitch)), 1);
}

// The windows of one side: whole samples and their averages with the next column, block
// rows 0 and 1, then 2 and 3.
struct Windows {
    __m256i whole[2], half[2];

    Windows(const uint8_t* p, int64_t pitch) {
        for (int i = 0; i < 2; ++i) {
            const uint8_t* rows = p + 2 * i * pitch;
            whole[i] = TwoRows(rows, pitch);
            half[i] = _mm256_avg_epu8(whole[i], TwoRows(rows + 1, pitch));
        }
    }
};

// The 8 samples of vector e + kK on each side, rows of pair i, in the low half of each lane.
template <int kK>
inline __m256i BeforeSamples(const Windows& w, int i) {
    if constexpr (kK % 2 == 0) return _mm256_srli_si256(w.whole[i], 4 - kK / 2);
    return _mm256_srli_si256(w.half[i], 4 - (kK + 1) / 2);
}
template <int kK>
inline __m256i AfterSamples(const Windows& w, int i) {
    if constexpr (kK % 2 == 0) return _mm256_srli_si256(w.whole[i], 4 + kK / 2);
    return _mm256_srli_si256(w.half[i], 4 + (kK - 1) / 2);
}

// The sums of vectors e + kK and e + kK + 1 as the two 64-bit halves.
template <int kK>
inline __m128i PairSums(const Windows& before, const Windows& after) {
    __m256i sum = _mm256_setzero_si256();
    for (int i = 0; i < 2; ++i) {
        const __m256i b = _mm256_unpacklo_epi64(BeforeSamples<kK>(before, i), BeforeSamples<kK + 1>(before, i));
        const __m256i a = _mm256_unpacklo_epi64(AfterSamples<kK>(after, i), AfterSamples<kK + 1>(after, i));
        sum = _mm256_add_epi64(sum, _mm256_sad_epu8(b, a));
    }
    return _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
}

// The dwords of lanes 0 and 2 of a and of b: the sums of two pairs, four vectors in order.
inline __m128i Four(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// The sums of vectors e - 7 + 8h .. e + 8h, h = 0 or 1, as 8 dwords.
template <int kH>
inline __m256i EightSums(const Windows& before, const Windows& after) {
    constexpr int k0 = 8 * kH - 7;
    const __m128i lo = Four(PairSums<k0>(before, after), PairSums<k0 + 2>(before, after));
    const __m128i hi = Four(PairSums<k0 + 4>(before, after), PairSums<k0 + 6>(before, after));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Costs of vx2 = e - 7 + 8h + i (lanes i) at vy: the sums with the penalty 2 (|vx2| + |vy|),
// all ones outside the ranges.
template <int kH>
inline __m256i EightCosts(const Windows& before, const Windows& after, int e, int vy) {
    const __m256i vx2 = _mm256_add_epi32(_mm256_set1_epi32(e + 8 * kH - 7), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i ax = _mm256_abs_epi32(vx2);
    const int ay = vy < 0 ? -vy : vy;
    const __m256i penalty = _mm256_slli_epi32(_mm256_add_epi32(ax, _mm256_set1_epi32(ay)), 1);
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi32(ax, _mm256_set1_epi32(kMotionMaxVx2)),
                        _mm256_set1_epi32(ay > kMotionMaxVy ? -1 : 0));
    return _mm256_or_si256(_mm256_add_epi32(EightSums<kH>(before, after), penalty), outside);
}

struct SearchRows : x86::motion::SearchRows {
    static void StepRow(const uint8_t* before, const uint8_t* after, int64_t pitch, MotionVector w, uint32_t* table) {
        const int odd = w.vx2 & 1;
        const int e = w.vx2 - odd;
        const int64_t dy = w.vy / 2;
        const Windows b(before - dy * pitch - e / 2 - 4, pitch);
        const Windows a(after + dy * pitch + e / 2 - 4, pitch);
        // Vector e + k (k = -7..8) goes to table[k - odd + 7], so that w.vx2 + k lands at
        // table[k + 7]; one entry either side may be written.
        uint32_t* first = table - odd;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), EightCosts<0>(b, a, e, w.vy));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(first + 8), EightCosts<1>(b, a, e, w.vy));
    }
};

}  // namespace

void SearchMotionField_Avx2(const MotionSearchField& field) {
    SearchMotionFieldPlan<SearchRows, motion_plan::FromTable>(field);
}

}  // namespace vp
