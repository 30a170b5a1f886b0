// SSE2 BlockAdaptiveKernel: one unit (16 bytes) of a group of eight lines per step, in
// unaligned loads and stores. Each step copies the group's four even lines to the
// destination and the history, takes the block test on the four odd lines, saves them
// to the history and writes their outputs, so every line of the frame is read once.
// Plain stores throughout: a step writes 16 bytes to each of 16 lines, too many lines
// at once for streaming stores to fill whole cache lines.
#include <emmintrin.h>

#include "common/frame_size.h"
#include "kernels/intra/rows_sse2.h"
#include "kernels/two_frame/block_adaptive.h"

namespace vp {
namespace {

using sse2::Load;
using sse2::Store;

constexpr int kGroupLines = 8;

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

class Kernel {
public:
    Kernel(uint8_t* dst, uint8_t* history, const uint8_t* src, int srcPitch, int dstPitch, int historyPitch,
           int64_t n)
        : dst_(dst), history_(history), src_(src), srcPitch_(srcPitch), dstPitch_(dstPitch),
          historyPitch_(historyPitch), n_(n) {}

    // Even line: copied to the destination and the history.
    void KeepEvenLine(int r) const {
        const uint8_t* s = S(r);
        uint8_t* d = D(r);
        uint8_t* h = H(r);
        for (int64_t x = 0; x < n_; x += kBlockUnitBytes) {
            const __m128i v = Load(s + x);
            Store(d + x, v);
            Store(h + x, v);
        }
    }

    // Odd line of the tail: its source saved, then kept or averaged from its neighbours.
    void TailLine(int line, bool average) const {
        const uint8_t* s = S(line);
        const uint8_t* above = S(line - 1);
        const uint8_t* below = S(line + 1);
        uint8_t* d = D(line);
        uint8_t* h = H(line);
        for (int64_t x = 0; x < n_; x += kBlockUnitBytes) {
            const __m128i v = Load(s + x);
            Store(h + x, v);
            Store(d + x, average ? _mm_avg_epu8(Load(above + x), Load(below + x)) : v);
        }
    }

    // Lines first .. first + 7 as a group (kTail false; reads line first + 8 too) or as
    // the four-line tail (kTail true).
    template <bool kTail>
    void Block(int first) const {
        const uint8_t* s[kGroupLines + 1];
        uint8_t* d[kGroupLines];
        uint8_t* h[kGroupLines];
        for (int i = 0; i < kGroupLines; ++i) {
            s[i] = S(first + i);
            d[i] = D(first + i);
            h[i] = H(first + i);
        }
        s[kGroupLines] = kTail ? nullptr : S(first + kGroupLines);
        for (int64_t x = 0; x < n_; x += kBlockUnitBytes) {
            __m128i even[5], c[4], p[4];
            for (int i = 0; i < 4; ++i) {
                even[i] = Load(s[2 * i] + x);
                Store(d[2 * i] + x, even[i]);
                Store(h[2 * i] + x, even[i]);
                c[i] = Load(s[2 * i + 1] + x);
                p[i] = Load(h[2 * i + 1] + x);
            }
            const bool moves = BlockMoves(c, p);
            for (int i = 0; i < 4; ++i) Store(h[2 * i + 1] + x, c[i]);
            if (!moves) {
                for (int i = 0; i < 4; ++i) Store(d[2 * i + 1] + x, c[i]);
            } else if (kTail) {
                for (int i = 0; i < 3; ++i) Store(d[2 * i + 1] + x, _mm_avg_epu8(even[i], even[i + 1]));
                Store(d[7] + x, c[3]);
            } else {
                even[4] = Load(s[kGroupLines] + x);
                for (int i = 0; i < 4; ++i) {
                    Store(d[2 * i + 1] + x, DecideLine(c[i], even[i], even[i + 1], p[i]));
                }
            }
        }
    }

private:
    const uint8_t* S(int r) const { return LineAt(src_, r, srcPitch_); }
    uint8_t* D(int r) const { return LineAt(dst_, r, dstPitch_); }
    uint8_t* H(int r) const { return LineAt(history_, r, historyPitch_); }

    uint8_t* dst_;
    uint8_t* history_;
    const uint8_t* src_;
    int srcPitch_, dstPitch_, historyPitch_;
    int64_t n_;
};

void Run(uint8_t* dst, uint8_t* history, const uint8_t* src, int height, int srcPitch, int dstPitch,
         int historyPitch, int64_t n) {
    const Kernel k(dst, history, src, srcPitch, dstPitch, historyPitch, n);
    const int pairs = height / 2;
    const int groups = (pairs - 1) / 4;
    for (int g = 0; g < groups; ++g) k.Block<false>(kGroupLines * g);
    const int tail = kGroupLines * groups;
    // The lowest bit of pairs first, then the second: 1 and 3 end on a kept line after
    // one or three even lines, 2 on one averaged and one kept line, 0 on a block.
    if (pairs & 1) {
        k.KeepEvenLine(tail);
        k.TailLine(tail + 1, false);
        if (pairs & 2) {
            k.KeepEvenLine(tail + 2);
            k.KeepEvenLine(tail + 4);
            k.TailLine(tail + 3, true);
            k.TailLine(tail + 5, false);
        }
    } else if (pairs & 2) {
        k.KeepEvenLine(tail);
        k.KeepEvenLine(tail + 2);
        k.TailLine(tail + 1, true);
        k.TailLine(tail + 3, false);
    } else {
        k.Block<true>(tail);
    }
    // The last line of an odd height has no odd line after it: the current line.
    if (height & 1) k.KeepEvenLine(height - 1);
}

}  // namespace

void BlockAdaptiveKernel_Sse2(uint8_t* dst, uint8_t* history, const uint8_t* src, int width, int height,
                              int srcPitch, int dstPitch, int historyPitch) {
    Run(dst, history, src, height, srcPitch, dstPitch, historyPitch, LineBytes(width));
}

}  // namespace vp
