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
// immediate places both rows of a vector; two vectors' rows share one psadbw.
#include <immintrin.h>

#include <cstdint>
#include <utility>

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

template <int... kPairs>
inline void AllPairs(const Windows& before, const Windows& after, uint64_t* sums,
                     std::integer_sequence<int, kPairs...>) {
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 2 * kPairs), PairSums<2 * kPairs - 7>(before, after)), ...);
}

struct SearchRows : x86::motion::SearchRows {
    static void StepRow(const uint8_t* before, const uint8_t* after, int64_t pitch, MotionVector w, uint32_t* sums) {
        constexpr int kReach = motion_plan::kStepReach;
        const int odd = w.vx2 & 1;
        const int e = w.vx2 - odd;
        const int64_t dy = w.vy / 2;
        const Windows b(before - dy * pitch - e / 2 - 4, pitch);
        const Windows a(after + dy * pitch + e / 2 - 4, pitch);
        uint64_t all[2 * kReach + 2];
        AllPairs(b, a, all, std::make_integer_sequence<int, kReach + 1>());
        // all[k + 7] is vector e + k; sums[k + 7] is w.vx2 + k = e + k + odd.
        for (int k = 0; k <= 2 * kReach; ++k) sums[k] = static_cast<uint32_t>(all[k + odd]);
    }
};

}  // namespace

void SearchMotionField_Avx2(const MotionSearchField& field) {
    SearchMotionFieldPlan<SearchRows, motion_plan::FromTable>(field);
}

}  // namespace vp
