// SPDX-License-Identifier: MIT
// The block costs of the motion search (kernels/motion/motion_search.h) in SSE2, for the
// search plan: psadbw on two block rows of 8 samples per register; half-pixel samples are
// pavgb of the two neighbours, which rounds up as the rule does. Wider levels build on
// these rows. Internal linkage.
#ifndef VP_KERNELS_X86_MOTION_SEARCH_ROWS_H
#define VP_KERNELS_X86_MOTION_SEARCH_ROWS_H

#include <emmintrin.h>

#include <cstdint>

#include "kernels/motion/motion_fields.h"
#include "kernels/x86/byte_vectors.h"

namespace vp {
namespace x86 {
namespace motion {
namespace {

// 8 samples of `row` from column 0 displaced by s half pixels, in the low half: the
// average of columns f and f + (s & 1), f = s >> 1, without a branch on the parity, which
// changes from one candidate to the next.
inline __m128i Sample8(const uint8_t* row, int s) {
    const int f = s >> 1;
    return _mm_avg_epu8(Xmm8::Load(row + f), Xmm8::Load(row + f + (s & 1)));
}

// 0xFF in the first `columns` bytes of each 8-byte half, 0 after.
inline __m128i ColumnMask(int columns) {
    alignas(16) static const uint8_t kOnes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    const __m128i half = Xmm8::Load(kOnes + 8 - columns);
    return _mm_unpacklo_epi64(half, half);
}

struct SearchRows {
    static void Prefetch(const uint8_t* p) { x86::Prefetch(p); }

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

    // Whole-pixel reads only (2v is even), two block rows per register, masked for a cut
    // block.
    static uint32_t KeptCost(const uint8_t* kept, const uint8_t* before2, const uint8_t* after2, int64_t pitch,
                             int columns, int lines, MotionVector v) {
        const __m128i mask = ColumnMask(columns);
        const uint8_t* b = before2 - v.vy * pitch - v.vx2;
        const uint8_t* a = after2 + v.vy * pitch + v.vx2;
        const auto rows = [&](const uint8_t* p, int l) {
            const __m128i first = Xmm8::Load(p + l * pitch);
            const __m128i second = l + 1 < lines ? Xmm8::Load(p + (l + 1) * pitch) : _mm_setzero_si128();
            return _mm_and_si128(_mm_unpacklo_epi64(first, second), mask);
        };
        __m128i sum = _mm_setzero_si128();
        for (int l = 0; l < lines; l += 2) {
            const __m128i k = rows(kept, l);
            sum = _mm_add_epi64(sum, _mm_add_epi64(_mm_sad_epu8(rows(b, l), k), _mm_sad_epu8(rows(a, l), k)));
        }
        return static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
    }
};

}  // namespace
}  // namespace motion
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_MOTION_SEARCH_ROWS_H
