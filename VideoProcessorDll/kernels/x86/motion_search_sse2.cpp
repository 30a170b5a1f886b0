// SSE2 SearchMotionField: the search plan with the block cost from psadbw, two block rows
// of 8 samples per register; half-pixel samples are pavgb of the two neighbours, which
// rounds up as the rule does.
#include <emmintrin.h>

#include "kernels/motion/motion_plan.h"
#include "kernels/x86/byte_vectors.h"
#include "kernels/x86/levels.h"

namespace vp {
namespace {

// 8 samples of `row` from column 0 displaced by s half pixels, in the low half: the
// average of columns f and f + (s & 1), f = s >> 1, without a branch on the parity, which
// changes from one candidate to the next.
inline __m128i Sample8(const uint8_t* row, int s) {
    const int f = s >> 1;
    return _mm_avg_epu8(x86::Xmm8::Load(row + f), x86::Xmm8::Load(row + f + (s & 1)));
}

// 0xFF in the first `columns` bytes of each 8-byte half, 0 after.
inline __m128i ColumnMask(int columns) {
    alignas(16) static const uint8_t kOnes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    const __m128i half = x86::Xmm8::Load(kOnes + 8 - columns);
    return _mm_unpacklo_epi64(half, half);
}

// The samples of a row at c - 2, c - 1, c + 1 and c + 2 half pixels, in the low halves,
// from three loads around c: with f = c >> 1 and p = c & 1, the averages of columns
// (f - 1, f - 1 + p) and (f - 1 + p, f) are the samples at c - 2 and c - 1, and one and
// two columns further they are those at c + 1 and c + 2.
struct AcrossSamples {
    AcrossSamples(const uint8_t* row, int c) {
        const int f = c >> 1;
        const __m128i first = x86::Xmm::Load(row + f - 1), middle = x86::Xmm::Load(row + f - 1 + (c & 1));
        const __m128i last = x86::Xmm::Load(row + f);
        less2 = _mm_avg_epu8(first, middle);
        less1 = _mm_avg_epu8(middle, last);
        more1 = _mm_srli_si128(less1, 1);
        more2 = _mm_srli_si128(less2, 2);
    }
    __m128i less2, less1, more1, more2;
};

// Two rows' 8 samples in one register.
inline __m128i Pair(__m128i first, __m128i second) { return _mm_unpacklo_epi64(first, second); }

struct SearchRows {
    static uint32_t BlockCost(const uint8_t* before, const uint8_t* after, int64_t pitch, int columns, int lines,
                              MotionVector v) {
        const int64_t dy = v.vy / 2;
        const int back = -v.vx2, fwd = v.vx2;
        if (columns == kMotionBlockWidth && lines == kMotionBlockLines) {
            // A whole block: four rows of 8, two per register, nothing to mask.
            const __m128i top = _mm_sad_epu8(_mm_unpacklo_epi64(Sample8(before - dy * pitch, back),
                                                                Sample8(before + (1 - dy) * pitch, back)),
                                             _mm_unpacklo_epi64(Sample8(after + dy * pitch, fwd),
                                                                Sample8(after + (1 + dy) * pitch, fwd)));
            const __m128i bottom = _mm_sad_epu8(_mm_unpacklo_epi64(Sample8(before + (2 - dy) * pitch, back),
                                                                   Sample8(before + (3 - dy) * pitch, back)),
                                                _mm_unpacklo_epi64(Sample8(after + (2 + dy) * pitch, fwd),
                                                                   Sample8(after + (3 + dy) * pitch, fwd)));
            const __m128i sum = _mm_add_epi64(top, bottom);
            return static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
        }
        const __m128i mask = ColumnMask(columns);
        __m128i sum = _mm_setzero_si128();
        for (int l = 0; l < lines; l += 2) {
            const uint8_t* b = before + (l - dy) * pitch;
            const uint8_t* a = after + (l + dy) * pitch;
            __m128i sb = Sample8(b, back), sa = Sample8(a, fwd);
            if (l + 1 < lines) {
                sb = _mm_unpacklo_epi64(sb, Sample8(b + pitch, back));
                sa = _mm_unpacklo_epi64(sa, Sample8(a + pitch, fwd));
            }
            sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_and_si128(sb, mask), _mm_and_si128(sa, mask)));
        }
        return static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
    }

    static void AcrossCosts(const uint8_t* before, const uint8_t* after, int64_t pitch, MotionVector w,
                            uint32_t costs[4]) {
        const int64_t dy = w.vy / 2;
        // Before is sampled at -vx2, after at +vx2: the vector w.vx2 + d takes the before
        // samples at -w.vx2 - d and the after samples at w.vx2 + d.
        __m128i sums[4];
        for (int l = 0; l < kMotionBlockLines; l += 2) {
            const AcrossSamples b0(before + (l - dy) * pitch, -w.vx2), b1(before + (l + 1 - dy) * pitch, -w.vx2);
            const AcrossSamples a0(after + (l + dy) * pitch, w.vx2), a1(after + (l + 1 + dy) * pitch, w.vx2);
            const __m128i s0 = _mm_sad_epu8(Pair(b0.more1, b1.more1), Pair(a0.less1, a1.less1));
            const __m128i s1 = _mm_sad_epu8(Pair(b0.less1, b1.less1), Pair(a0.more1, a1.more1));
            const __m128i s2 = _mm_sad_epu8(Pair(b0.more2, b1.more2), Pair(a0.less2, a1.less2));
            const __m128i s3 = _mm_sad_epu8(Pair(b0.less2, b1.less2), Pair(a0.more2, a1.more2));
            if (l == 0) {
                sums[0] = s0, sums[1] = s1, sums[2] = s2, sums[3] = s3;
            } else {
                sums[0] = _mm_add_epi64(sums[0], s0), sums[1] = _mm_add_epi64(sums[1], s1);
                sums[2] = _mm_add_epi64(sums[2], s2), sums[3] = _mm_add_epi64(sums[3], s3);
            }
        }
        // Each sum is two 64-bit halves: add the halves, then gather the four low words.
        const __m128i t01 = _mm_add_epi64(_mm_unpacklo_epi64(sums[0], sums[1]), _mm_unpackhi_epi64(sums[0], sums[1]));
        const __m128i t23 = _mm_add_epi64(_mm_unpacklo_epi64(sums[2], sums[3]), _mm_unpackhi_epi64(sums[2], sums[3]));
        const __m128 all = _mm_shuffle_ps(_mm_castsi128_ps(t01), _mm_castsi128_ps(t23), _MM_SHUFFLE(2, 0, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(costs), _mm_castps_si128(all));
    }
};

}  // namespace

void SearchMotionField_Sse2(const MotionSearchField& field) { SearchMotionFieldPlan<SearchRows>(field); }

}  // namespace vp
