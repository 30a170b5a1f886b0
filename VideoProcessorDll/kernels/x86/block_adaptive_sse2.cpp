// SPDX-License-Identifier: MIT
// SSE2 BlockAdaptiveKernel: the block plan with rows of one unit (16 bytes) of a group
// of eight lines per step, in unaligned loads and stores. Each step copies the group's
// four even lines to the destination, takes the block test on the four odd lines, saves
// them to the history and writes their outputs, so every line of the frame is read once.
// Plain stores throughout: a step writes 16 bytes to each of 16 lines, too many lines
// at once for streaming stores to fill whole cache lines.
#include <emmintrin.h>

#include "common/frame_size.h"
#include "kernels/two_frame/block_adaptive_plan.h"
#include "kernels/x86/block_adaptive_rows.h"
#include "kernels/x86/levels.h"

namespace vp {
namespace {

using x86::Xmm;

// Two 8-byte SADs of a and b: the left part's sum in 16-bit element 0, the right's in 4.
inline __m128i Sad(__m128i a, __m128i b) { return _mm_sad_epu8(a, b); }

// True when one of the four block sums reaches kBlockMotionSum. All four are formed at
// once; the result is the same as stopping at the first.
inline bool BlockMoves(const __m128i c[4], const __m128i p[4]) {
    const __m128i upper = _mm_add_epi16(Sad(c[0], p[0]), Sad(c[1], p[1]));  // T1, T2
    const __m128i lower = _mm_add_epi16(Sad(c[2], p[2]), Sad(c[3], p[3]));  // T3, T4
    const __m128i sums = _mm_or_si128(upper, _mm_slli_epi64(lower, 16));
    const __m128i moving = _mm_cmpgt_epi16(sums, _mm_set1_epi16(kBlockMotionSum - 1));
    return _mm_movemask_epi8(moving) != 0;
}

// The output of odd line C of a moving block, between even lines A and B, with P its
// bytes in the previous frame. The four measures share one vector, one 16-bit element
// each per part: SAD(C, A), SAD(C, B), SAD(C, P) and SAD(A, B) over the whole unit.
inline __m128i DecideLine(__m128i c, __m128i a, __m128i b, __m128i p) {
    const __m128i edgeParts = Sad(a, b);
    const __m128i edge = _mm_add_epi16(edgeParts, _mm_shuffle_epi32(edgeParts, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i measures = _mm_or_si128(_mm_or_si128(Sad(c, a), _mm_slli_epi64(Sad(c, b), 16)),
                                          _mm_or_si128(_mm_slli_epi64(Sad(c, p), 32), _mm_slli_epi64(edge, 48)));
    const __m128i below = _mm_cmplt_epi16(
        measures, _mm_setr_epi16(kCloseSad, kCloseSad, kStillSad, 0, kCloseSad, kCloseSad, kStillSad, 0));
    const __m128i above = _mm_cmpgt_epi16(
        measures, _mm_setr_epi16(0x7FFF, 0x7FFF, 0x7FFF, kEdgeSad, 0x7FFF, 0x7FFF, 0x7FFF, kEdgeSad));
    // Two mask bits per element; a condition holds when it holds in both parts.
    const int bits = _mm_movemask_epi8(_mm_or_si128(below, above));
    const int both = bits & (bits >> 8);
    constexpr int kNearAbove = 1 << 0, kNearBelow = 1 << 2, kStill = 1 << 4, kEdge = 1 << 6;
    const bool keep = (both & kStill) != 0 || ((both & kEdge) != 0 && (both & (kNearAbove | kNearBelow)) != 0);
    const __m128i select = _mm_set1_epi32(-static_cast<int>(keep));
    return _mm_or_si128(_mm_and_si128(select, c), _mm_andnot_si128(select, _mm_avg_epu8(a, b)));
}

struct BlockRows : x86::BlockLineRows<x86::Xmm> {
    static void Group(const BlockFrames& f, int first) { Lines<false>(f, first); }
    static void TailBlock(const BlockFrames& f, int first) { Lines<true>(f, first); }

    // Lines first .. first + 7 as a group (kTail false; reads line first + 8 too) or as
    // the four-line tail (kTail true).
    template <bool kTail>
    static void Lines(const BlockFrames& f, int first) {
        const uint8_t* s[kBlockGroupLines + 1];
        uint8_t* d[kBlockGroupLines];
        uint8_t* h[4];  // the history rows of the four odd lines
        for (int i = 0; i < kBlockGroupLines; ++i) {
            s[i] = f.S(first + i);
            d[i] = f.D(first + i);
        }
        for (int i = 0; i < 4; ++i) h[i] = f.H(first + 1 + 2 * i);
        s[kBlockGroupLines] = kTail ? nullptr : f.S(first + kBlockGroupLines);
        // A group touches 25 lines at once, more streams than the hardware prefetchers
        // follow: the next group's source, history and destination lines, as far as they
        // lie inside the frame, are fetched a few steps ahead.
        const int next = first + kBlockGroupLines;
        const int left = f.height - next - 1;
        const int fetchLines = kTail ? 0 : (left < kBlockGroupLines ? left : kBlockGroupLines);
        for (int64_t x = 0; x < f.n; x += kBlockUnitBytes) {
            if ((x & 63) == 0) {
                for (int i = 0; i < fetchLines; ++i) {
                    x86::Prefetch(f.S(next + 1 + i) + x);
                    x86::Prefetch(f.D(next + i) + x);
                    if (i & 1) x86::Prefetch(f.H(next + i) + x);
                }
            }
            __m128i even[5], c[4], p[4];
            for (int i = 0; i < 4; ++i) {
                even[i] = Xmm::Load(s[2 * i] + x);
                Xmm::Store(d[2 * i] + x, even[i]);
                c[i] = Xmm::Load(s[2 * i + 1] + x);
                p[i] = Xmm::Load(h[i] + x);
            }
            const bool moves = BlockMoves(c, p);
            for (int i = 0; i < 4; ++i) Xmm::Store(h[i] + x, c[i]);
            if (!moves) {
                for (int i = 0; i < 4; ++i) Xmm::Store(d[2 * i + 1] + x, c[i]);
            } else if (kTail) {
                for (int i = 0; i < 3; ++i) Xmm::Store(d[2 * i + 1] + x, _mm_avg_epu8(even[i], even[i + 1]));
                Xmm::Store(d[7] + x, c[3]);
            } else {
                even[4] = Xmm::Load(s[kBlockGroupLines] + x);
                for (int i = 0; i < 4; ++i) {
                    Xmm::Store(d[2 * i + 1] + x, DecideLine(c[i], even[i], even[i + 1], p[i]));
                }
            }
        }
    }
};

}  // namespace

void BlockAdaptiveKernel_Sse2(uint8_t* dst, uint8_t* history, const uint8_t* src, int width, int height,
                              int srcPitch, int dstPitch, int historyPitch) {
    BlockAdaptivePlan<BlockRows>(dst, history, src, width, height, srcPitch, dstPitch, historyPitch);
}

}  // namespace vp
