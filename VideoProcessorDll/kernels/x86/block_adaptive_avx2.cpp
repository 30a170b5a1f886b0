// SPDX-License-Identifier: MIT
// AVX2 BlockAdaptiveKernel: the block plan with rows of two units (32 bytes) of a group of
// eight lines per step, each unit with its own block test and decisions, held in lane
// masks instead of branches. A step copies the group's four even lines to the destination,
// tests the block on the four odd lines, saves them to the history and
// writes their outputs, so every line of the frame is read once. A last single unit of a
// line runs the same step on a vector holding the unit twice (Ymm16), and stores one
// copy.
//
// A group touches 25 lines at once, more streams than the hardware prefetchers follow: the
// next group's source, history and destination lines are fetched one step ahead.
#include <immintrin.h>

#include "common/frame_size.h"
#include "kernels/two_frame/block_adaptive_plan.h"
#include "kernels/x86/block_adaptive_rows.h"
#include "kernels/x86/levels.h"

namespace vp {
namespace {

constexpr int kGroupLines = kBlockGroupLines;

// Per 64-bit element, the element or'ed (and'ed) with the other element of its unit.
inline __m256i Swap(__m256i v) { return _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)); }
inline __m256i EitherPart(__m256i v) { return _mm256_or_si256(v, Swap(v)); }
inline __m256i BothParts(__m256i v) { return _mm256_and_si256(v, Swap(v)); }
// 8-byte SADs (one per 64-bit element: left and right part of each unit) below `limit`.
inline __m256i Below(__m256i sads, int limit) { return _mm256_cmpgt_epi64(_mm256_set1_epi64x(limit), sads); }

// Per unit, all ones when one of its four block sums reaches kBlockMotionSum.
inline __m256i BlockMoves(const __m256i c[4], const __m256i p[4]) {
    const __m256i upper = _mm256_add_epi64(_mm256_sad_epu8(c[0], p[0]), _mm256_sad_epu8(c[1], p[1]));  // T1, T2
    const __m256i lower = _mm256_add_epi64(_mm256_sad_epu8(c[2], p[2]), _mm256_sad_epu8(c[3], p[3]));  // T3, T4
    const __m256i limit = _mm256_set1_epi64x(kBlockMotionSum - 1);
    return EitherPart(_mm256_or_si256(_mm256_cmpgt_epi64(upper, limit), _mm256_cmpgt_epi64(lower, limit)));
}

// The output of odd line C of a moving block, between even lines A and B, with P its
// bytes in the previous frame: C where it follows an edge or has not changed, otherwise
// the average of A and B.
inline __m256i DecideLine(__m256i c, __m256i a, __m256i b, __m256i p) {
    const __m256i edgeParts = _mm256_sad_epu8(a, b);
    const __m256i edge = _mm256_cmpgt_epi64(_mm256_add_epi64(edgeParts, Swap(edgeParts)),
                                            _mm256_set1_epi64x(kEdgeSad));
    const __m256i near = _mm256_or_si256(BothParts(Below(_mm256_sad_epu8(c, a), kCloseSad)),
                                         BothParts(Below(_mm256_sad_epu8(c, b), kCloseSad)));
    const __m256i still = BothParts(Below(_mm256_sad_epu8(c, p), kStillSad));
    const __m256i keep = _mm256_or_si256(still, _mm256_and_si256(edge, near));
    return _mm256_blendv_epi8(_mm256_avg_epu8(a, b), c, keep);
}

struct BlockRows : x86::BlockLineRows<x86::Ymm, x86::Ymm16> {
    static void Group(const BlockFrames& f, int first) { Lines<false>(f, first); }
    static void TailBlock(const BlockFrames& f, int first) { Lines<true>(f, first); }

    // Lines first .. first + 7 as a group (kTail false; reads line first + 8 too) or as
    // the four-line tail (kTail true).
    template <bool kTail>
    static void Lines(const BlockFrames& f, int first) {
        const uint8_t* s[kGroupLines + 1];
        uint8_t* d[kGroupLines];
        uint8_t* h[4];  // the history rows of the four odd lines
        for (int i = 0; i < kGroupLines; ++i) {
            s[i] = f.S(first + i);
            d[i] = f.D(first + i);
        }
        for (int i = 0; i < 4; ++i) h[i] = f.H(first + 1 + 2 * i);
        s[kGroupLines] = kTail ? nullptr : f.S(first + kGroupLines);
        // The next group's lines, as far as they lie inside the frame.
        const int next = first + kGroupLines;
        const int left = f.height - next - 1;
        const int fetchLines = kTail ? 0 : (left < kGroupLines ? left : kGroupLines);
        x86::ForBlockLine<x86::Ymm, x86::Ymm16>(f, [&](int64_t x, auto form) {
            using F = decltype(form);
            if ((x & 63) == 0) {
                for (int i = 0; i < fetchLines; ++i) {
                    x86::Prefetch(f.S(next + 1 + i) + x);
                    x86::Prefetch(f.D(next + i) + x);
                    if (i & 1) x86::Prefetch(f.H(next + i) + x);
                }
            }
            __m256i even[5], c[4], p[4];
            for (int i = 0; i < 4; ++i) {
                even[i] = F::Load(s[2 * i] + x);
                F::Store(d[2 * i] + x, even[i]);
                c[i] = F::Load(s[2 * i + 1] + x);
                p[i] = F::Load(h[i] + x);
            }
            const __m256i moves = BlockMoves(c, p);
            for (int i = 0; i < 4; ++i) F::Store(h[i] + x, c[i]);
            if (_mm256_testz_si256(moves, moves)) {
                for (int i = 0; i < 4; ++i) F::Store(d[2 * i + 1] + x, c[i]);
            } else if (kTail) {
                for (int i = 0; i < 3; ++i) {
                    const __m256i average = _mm256_avg_epu8(even[i], even[i + 1]);
                    F::Store(d[2 * i + 1] + x, _mm256_blendv_epi8(c[i], average, moves));
                }
                F::Store(d[7] + x, c[3]);
            } else {
                even[4] = F::Load(s[kGroupLines] + x);
                for (int i = 0; i < 4; ++i) {
                    const __m256i decided = DecideLine(c[i], even[i], even[i + 1], p[i]);
                    F::Store(d[2 * i + 1] + x, _mm256_blendv_epi8(c[i], decided, moves));
                }
            }
        });
    }
};

}  // namespace

void BlockAdaptiveKernel_Avx2(uint8_t* dst, uint8_t* history, const uint8_t* src, int width, int height,
                              int srcPitch, int dstPitch, int historyPitch) {
    BlockAdaptivePlan<BlockRows>(dst, history, src, width, height, srcPitch, dstPitch, historyPitch);
}

}  // namespace vp
