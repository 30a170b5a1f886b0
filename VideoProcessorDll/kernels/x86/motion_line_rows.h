// SPDX-License-Identifier: MIT
// The made-up line of the motion-compensated mode (kernels/motion/motion_line.h) on whole
// vectors of pixels, for the byte vector forms of byte_vectors.h: Ymm, Xmm and Xmm8 in
// files built for AVX2, Xmm and Xmm8 in files built for SSE2 alone. Internal linkage.
//
// Every lane gives the rule's value with no per-pixel branch. Bytes carry what stays in
// 0..255 exactly (rounded averages, differences, their maxima, the clamp bounds); sums
// that exceed a byte run in 16-bit words, the even pixels of a vector in one register and
// the odd ones in another, so that pair sums of adjacent bytes (pmaddubsw) land in the
// right lanes and the results merge back by a shift. The edge-direction search with its
// early stop is evaluated for every direction and resolved with lane masks; samples along
// a lane's own direction are picked by compares against each direction.
#ifndef VP_KERNELS_X86_MOTION_LINE_ROWS_H
#define VP_KERNELS_X86_MOTION_LINE_ROWS_H

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernels/motion/motion_fields.h"
#include "kernels/motion/motion_line.h"
#include "kernels/x86/byte_vectors.h"

namespace vp {
namespace x86 {
namespace motion {
namespace {

// Word and byte operations the vector forms lack: for XMM registers (with SSE2 forms in
// builds without AVX2), then for YMM registers.
inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
inline __m128i Gt8(__m128i a, __m128i b) { return _mm_cmpgt_epi8(a, b); }
inline __m128i Add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i Sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i Gt16(__m128i a, __m128i b) { return _mm_cmpgt_epi16(a, b); }
inline __m128i Eq8(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
inline __m128i Eq16(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
template <int kBits>
inline __m128i Sra16(__m128i a) {
    return _mm_srai_epi16(a, kBits);
}
template <int kBits>
inline __m128i Sll16(__m128i a) {
    return _mm_slli_epi16(a, kBits);
}
template <int kBits>
inline __m128i Srl16(__m128i a) {
    return _mm_srli_epi16(a, kBits);
}
inline __m128i Set16(__m128i, int v) { return _mm_set1_epi16(static_cast<short>(v)); }
// Words to bytes with unsigned saturation, even lanes from `e`, odd ones from `o`: the pack
// puts each 128-bit lane's even results before its odd ones, the unpack interleaves them.
inline __m128i SatMerge(__m128i e, __m128i o) {
    const __m128i p = _mm_packus_epi16(e, o);
    return _mm_unpacklo_epi8(p, _mm_srli_si128(p, 8));
}
#if defined(__AVX2__)
inline __m128i Abs16(__m128i a) { return _mm_abs_epi16(a); }
// Lanes where the signed bytes a and b are both positive or both negative.
inline __m128i SameSign(__m128i a, __m128i b) { return _mm_cmpgt_epi8(_mm_sign_epi8(a, b), _mm_setzero_si128()); }
inline bool None(__m128i m) { return _mm_testz_si128(m, m) != 0; }
// Sums of adjacent unsigned bytes: word k = byte 2k + byte 2k + 1.
inline __m128i PairSums(__m128i v) { return _mm_maddubs_epi16(v, _mm_set1_epi8(1)); }
#else
inline __m128i Abs16(__m128i a) { return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a)); }
inline __m128i SameSign(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(a, zero), _mm_cmpgt_epi8(b, zero)),
                        _mm_and_si128(_mm_cmpgt_epi8(zero, a), _mm_cmpgt_epi8(zero, b)));
}
inline bool None(__m128i m) { return _mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_setzero_si128())) == 0xFFFF; }
inline __m128i PairSums(__m128i v) {
    return _mm_add_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), _mm_srli_epi16(v, 8));
}
#endif
// Lanes of `a` where `mask` is set, of `b` elsewhere: the forms' select at each width.
inline __m128i Blend(__m128i mask, __m128i a, __m128i b) { return Xmm::Select(mask, a, b); }

// Groups of 8 lanes, group g from row + at[g]: one group for Xmm8, two for Xmm, four for
// Ymm.
inline __m128i Gather(Xmm8, const uint8_t* row, const int64_t* at) { return Xmm8::Load(row + at[0]); }
inline __m128i Gather(Xmm, const uint8_t* row, const int64_t* at) {
    const __m128d lo = _mm_castsi128_pd(Xmm8::Load(row + at[0]));
    return _mm_castpd_si128(_mm_loadh_pd(lo, reinterpret_cast<const double*>(row + at[1])));
}
// Groups of 4 lanes (chroma blocks), group g from row + at[g].
inline __m128i Load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}
inline __m128i Gather4(Xmm8, const uint8_t* row, const int64_t* at) {
    return _mm_unpacklo_epi32(Load4(row + at[0]), Load4(row + at[1]));
}
inline __m128i Gather4(Xmm, const uint8_t* row, const int64_t* at) {
    return _mm_unpacklo_epi64(Gather4(Xmm8(), row, at), Gather4(Xmm8(), row, at + 2));
}

#if defined(__AVX2__)
inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
inline __m256i Gt8(__m256i a, __m256i b) { return _mm256_cmpgt_epi8(a, b); }
inline __m256i Add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i Sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
inline __m256i Abs16(__m256i a) { return _mm256_abs_epi16(a); }
inline __m256i Gt16(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
inline __m256i Eq8(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
inline __m256i Eq16(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }
inline __m256i SameSign(__m256i a, __m256i b) {
    return _mm256_cmpgt_epi8(_mm256_sign_epi8(a, b), _mm256_setzero_si256());
}
template <int kBits>
inline __m256i Sra16(__m256i a) {
    return _mm256_srai_epi16(a, kBits);
}
template <int kBits>
inline __m256i Sll16(__m256i a) {
    return _mm256_slli_epi16(a, kBits);
}
template <int kBits>
inline __m256i Srl16(__m256i a) {
    return _mm256_srli_epi16(a, kBits);
}
inline __m256i Set16(__m256i, int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
inline bool None(__m256i m) { return _mm256_testz_si256(m, m) != 0; }
inline __m256i PairSums(__m256i v) { return _mm256_maddubs_epi16(v, _mm256_set1_epi8(1)); }
inline __m256i SatMerge(__m256i e, __m256i o) {
    const __m256i p = _mm256_packus_epi16(e, o);
    return _mm256_unpacklo_epi8(p, _mm256_srli_si256(p, 8));
}
inline __m256i Blend(__m256i mask, __m256i a, __m256i b) { return Ymm::Select(mask, a, b); }
inline __m256i Gather(Ymm, const uint8_t* row, const int64_t* at) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Gather(Xmm(), row, at)), Gather(Xmm(), row, at + 2), 1);
}
inline __m256i Gather4(Ymm, const uint8_t* row, const int64_t* at) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Gather4(Xmm(), row, at)), Gather4(Xmm(), row, at + 4), 1);
}

// 32 lanes in groups of kWidth (8 luma, 4 chroma) at their own displacements, from
// windows: for each group the samples from one column before its displacement, 16 for a
// luma group, 8 for a chroma one, placed so that each 128-bit half of `first` and of
// `second` holds the windows of the groups whose lanes lie in that half of the result
// (luma: groups 0 | 2 and 1 | 3; chroma: 0, 1 | 4, 5 and 2, 3 | 6, 7). A shuffle then takes
// the samples of any of a group's columns -1 .. +3 into its lanes, so one window gives
// both samples of a half-pixel pair and the columns on either side.
struct BlockWindow {
    __m256i first, second;
};
template <int kWidth>
inline BlockWindow WindowOf(const uint8_t* row, const int64_t* at) {
    if constexpr (kWidth == kMotionBlockWidth) {
        const auto two = [row](int64_t lo, int64_t hi) {
            return _mm256_inserti128_si256(_mm256_castsi128_si256(Xmm::Load(row + lo - 1)), Xmm::Load(row + hi - 1), 1);
        };
        return {two(at[0], at[2]), two(at[1], at[3])};
    } else {
        const int64_t first[4] = {at[0], at[1], at[4], at[5]};
        const int64_t second[4] = {at[2], at[3], at[6], at[7]};
        return {Gather(Ymm(), row - 1, first), Gather(Ymm(), row - 1, second)};
    }
}
// Each group's lanes from column `column` (its lanes' bytes, 0 for the window's first
// column, up to 4) of its window; the index bytes of the other groups have bit 7 set, which
// makes the shuffle write 0.
template <int kWidth>
inline __m256i FromWindow(const BlockWindow& w, __m256i column) {
    constexpr char N = static_cast<char>(0xF0);
    __m256i first, second;
    if constexpr (kWidth == kMotionBlockWidth) {
        first = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, N, N, N, N, N, N, N, N, 0, 1, 2, 3, 4, 5, 6, 7, N, N, N, N, N, N,
                                 N, N);
        second = _mm256_setr_epi8(N, N, N, N, N, N, N, N, 0, 1, 2, 3, 4, 5, 6, 7, N, N, N, N, N, N, N, N, 0, 1, 2, 3, 4, 5,
                                  6, 7);
    } else {
        first = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, N, N, N, N, N, N, N, N, 0, 1, 2, 3, 8, 9, 10, 11, N, N, N, N, N,
                                 N, N, N);
        second = _mm256_setr_epi8(N, N, N, N, N, N, N, N, 0, 1, 2, 3, 8, 9, 10, 11, N, N, N, N, N, N, N, N, 0, 1, 2, 3, 8,
                                  9, 10, 11);
    }
    return _mm256_or_si256(_mm256_shuffle_epi8(w.first, _mm256_add_epi8(first, column)),
                           _mm256_shuffle_epi8(w.second, _mm256_add_epi8(second, column)));
}
// 1 in the lanes of each block whose vx2 is odd (a half-pixel vector), else 0: 4 luma
// blocks or 8 chroma ones.
template <int kWidth>
inline __m256i OddLanes(const MotionVector* v) {
    static_assert(sizeof(MotionVector) == 2, "vx2 in the even bytes");
    __m256i both, spread;
    if constexpr (kWidth == kMotionBlockWidth) {
        both = _mm256_broadcastsi128_si256(Xmm8::Load(reinterpret_cast<const uint8_t*>(v)));
        spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 6, 6, 6, 6,
                                  6, 6);
    } else {
        both = _mm256_broadcastsi128_si256(Xmm::Load(reinterpret_cast<const uint8_t*>(v)));
        spread = _mm256_setr_epi8(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6, 8, 8, 8, 8, 10, 10, 10, 10, 12, 12, 12, 12,
                                  14, 14, 14, 14);
    }
    return _mm256_and_si256(_mm256_shuffle_epi8(both, spread), _mm256_set1_epi8(1));
}
template <class T>
constexpr bool kWindowed = std::is_same_v<T, Ymm>;
#else
template <class T>
constexpr bool kWindowed = false;
#endif

// Unsigned bytes as words: the even pixels, the odd pixels.
template <class V>
inline V Even(V v) {
    return And(v, Set16(v, 0x00FF));
}
template <class V>
inline V Odd(V v) {
    return Srl16<8>(v);
}
// Signed bytes (directions, lane masks) as words.
template <class V>
inline V EvenSigned(V v) {
    return Sra16<8>(Sll16<8>(v));
}
template <class V>
inline V OddSigned(V v) {
    return Sra16<8>(v);
}
// The low bytes of even and odd words back into one byte vector.
template <class V>
inline V Merge(V e, V o) {
    return Or(Even(e), Sll16<8>(o));
}

// A value as words of the even and the odd pixels of a vector of form T (the form, not its
// register type, is the template argument: register types carry attributes templates drop).
template <class T>
struct Pair {
    typename T::V e, o;
};
template <class T>
inline Pair<T> operator+(Pair<T> a, Pair<T> b) {
    return {Add16(a.e, b.e), Add16(a.o, b.o)};
}
template <class T>
inline Pair<T> operator-(Pair<T> a, Pair<T> b) {
    return {Sub16(a.e, b.e), Sub16(a.o, b.o)};
}
template <class T>
inline Pair<T> Abs(Pair<T> a) {
    return {Abs16(a.e), Abs16(a.o)};
}
template <class T>
inline Pair<T> Greater(Pair<T> a, Pair<T> b) {
    return {Gt16(a.e, b.e), Gt16(a.o, b.o)};
}
template <class T>
inline Pair<T> Pick(Pair<T> mask, Pair<T> a, Pair<T> b) {
    return {Blend(mask.e, a.e, b.e), Blend(mask.o, a.o, b.o)};
}
template <class T>
inline Pair<T> Nine(Pair<T> a) {
    return {Add16(Sll16<3>(a.e), a.e), Add16(Sll16<3>(a.o), a.o)};
}
template <int kBits, class T>
inline Pair<T> Shr(Pair<T> a) {
    return {Sra16<kBits>(a.e), Sra16<kBits>(a.o)};
}
template <int kBits, class T>
inline Pair<T> Shl(Pair<T> a) {
    return {Sll16<kBits>(a.e), Sll16<kBits>(a.o)};
}
// Both halves set to the word w.
template <class T>
inline Pair<T> Words(int w) {
    const typename T::V v = Set16(T::Zero(), w);
    return {v, v};
}
// |x + y - 2z| in words.
template <class T>
inline Pair<T> Curvature(Pair<T> x, Pair<T> y, Pair<T> z) {
    return Abs(x + y - (z + z));
}

// |F(k, y-1)[c + d] - F(k, y+1)[c - d]| for every direction d and the columns c of one
// chunk of a line, from 16 columns before it to 16 after it, and their sums over 8 columns:
// a lane's 17-column cost is two of those and one difference.
class DirectionDiffs {
public:
    static constexpr int kChunk = 256;

    // The differences for the columns the lanes of x0 .. x1 - 1 read, in steps of T, then
    // the sums over 8 columns of each direction's differences: of pairs, of two pairs, of
    // two of those, each for every direction before the next (the level after reads what
    // the one before stored, long since written).
    template <class T>
    void Fill(const MotionLine& l, int64_t x0, int64_t x1) {
        const uint8_t* a1 = l.own;
        const uint8_t* b1 = l.own + l.pitch;
        const int64_t n = x1 - x0 + kLead + kTrail;
        for (int d = -kMotionEdgeReach; d <= kMotionEdgeReach; ++d) {
            uint8_t* row = rows_[d + kMotionEdgeReach];
            for (int64_t i = 0; i < n; i += T::kLanes) {
                const int64_t c = x0 - kLead + i;
                T::Store(row + i, T::AbsDiff(T::Load(a1 + c + d), T::Load(b1 + c - d)));
            }
        }
        base_ = x0;
        // Word k of a row of sums starts at column x0 - kLead + 2k (the even row) or one
        // after it (the odd row). A lane at column c reads the sums of 8 from c - 8 and
        // from c + 1 (odd lanes: c - 7 and c + 2, in the odd row): the eights up to the
        // word of the lanes' last column (x1 + 6 at most), the fours two words further, the
        // pairs three; each level over at least one whole step, from word 0.
        constexpr int kWords = T::kLanes / 2;
        const int64_t lanesEnd = (x1 - x0 + kLead + 6) / 2 + 1;
        const int64_t eightsEnd = lanesEnd > kWords ? lanesEnd : kWords;
        const auto level = [](int64_t end, auto&& block) {
            for (int d = 0; d < kDirections; ++d) {
                for (int64_t k = 0; k < end; k += kWords) block(d, k < end - kWords ? k : end - kWords);
            }
        };
        const auto words = [](const int16_t* p) { return T::Load(reinterpret_cast<const uint8_t*>(p)); };
        const auto store = [](int16_t* p, typename T::V v) { T::Store(reinterpret_cast<uint8_t*>(p), v); };
        level(eightsEnd + 3, [&](int d, int64_t k) {
            store(pairs_[d][0] + k, PairSums(T::Load(rows_[d] + 2 * k)));
            store(pairs_[d][1] + k, PairSums(T::Load(rows_[d] + 2 * k + 1)));
        });
        level(eightsEnd + 2, [&](int d, int64_t k) {
            for (int p = 0; p < 2; ++p) store(fours_[d][p] + k, Add16(words(pairs_[d][p] + k), words(pairs_[d][p] + k + 1)));
        });
        // The eights go where the pairs were.
        level(eightsEnd, [&](int d, int64_t k) {
            for (int p = 0; p < 2; ++p) store(pairs_[d][p] + k, Add16(words(fours_[d][p] + k), words(fours_[d][p] + k + 2)));
        });
    }
    // The difference along d at column x.
    const uint8_t* At(int d, int64_t x) const { return rows_[d + kMotionEdgeReach] + (x - base_) + kLead; }
    // The sums along d of the 8 columns from x (even) on, and from x + 1 in the odd row.
    const int16_t* Eights(int d, int parity, int64_t x) const {
        return pairs_[d + kMotionEdgeReach][parity] + (x - base_ + kLead) / 2;
    }

private:
    // Lanes read kMotionEdgeSpan columns either side of theirs; the last, narrowest step
    // of a chunk may start 7 lanes before its end.
    static constexpr int kLead = 16;
    static constexpr int kTrail = 16;
    static_assert(kLead >= kMotionEdgeSpan && kTrail >= kMotionEdgeSpan + 8, "a chunk covers the lanes' reads");
    // The costs are two sums of 8 columns and one column: 17 columns.
    static_assert(kMotionEdgeSpan == 8, "the sums are made for 17 columns");
    static constexpr int kDirections = 2 * kMotionEdgeReach + 1;
    static constexpr int kRow = kChunk + kLead + kTrail + 32;
    static constexpr int kRowWords = kRow / 2 + 32;
    alignas(32) uint8_t rows_[kDirections][kRow];
    alignas(32) int16_t pairs_[kDirections][2][kRowWords];
    alignas(32) int16_t fours_[kDirections][2][kRowWords];
    int64_t base_ = 0;
};

// Two terms of every column of one chunk of a line, from 2 columns before it to 10 after
// it, as int16 words in rows of the even columns and of the odd ones: the gate's term
// along the zero vector (eT - eS of that column) and the kept lines' curvature (its eS).
class GateTerms {
public:
    static constexpr int kChunk = 256;
    enum Term { kGap, kCurvature };

    // Fills the rows by step(c, gapEven, gapOdd, curvatureEven, curvatureOdd), which writes
    // the terms of the columns from c (even) and returns how many it covered.
    template <class Step>
    void Fill(int64_t x0, int64_t x1, Step&& step) {
        base_ = x0 - kLead;
        for (int64_t c = base_; c < x1 + kTrail;) {
            const int64_t i = (c - base_) / 2;
            c += step(c, rows_[kGap][0] + i, rows_[kGap][1] + i, rows_[kCurvature][0] + i, rows_[kCurvature][1] + i);
        }
    }
    // The terms of the even columns from x (even) on, and of the odd columns from x + 1.
    const int16_t* Even(Term t, int64_t x) const { return rows_[t][0] + (x - base_) / 2; }
    const int16_t* Odd(Term t, int64_t x) const { return rows_[t][1] + (x - base_) / 2; }

private:
    static constexpr int kLead = 2;
    static constexpr int kTrail = 10;
    static constexpr int kWords = (kChunk + kLead + kTrail) / 2 + 32;
    alignas(32) int16_t rows_[2][2][kWords];
    int64_t base_ = 0;
};

// Rows of one made-up line for the line plan, vector form T first, narrower forms after it
// for the pixels left over.
template <class... Ts>
struct LineRows;

template <class T, class... Rest>
struct LineRows<T, Rest...> {
    using V = typename T::V;
    using W = Pair<T>;

    static W Split(V v) { return {Even(v), Odd(v)}; }

    // Edge directions of lanes x .. x + kLanes - 1 as signed bytes, and in `along` the
    // rounded average of the kept lines' samples along each lane's direction (what the
    // pixel pass blends in where the direction is used; any value where it is 0).
    static V DirectionLanes(const MotionLine& l, const DirectionDiffs& diffs, int64_t x, V& along) {
        const uint8_t* a3 = l.own - l.pitch + x;
        const uint8_t* a1 = l.own + x;
        const uint8_t* b1 = l.own + l.pitch + x;
        const uint8_t* b3 = l.own + 2 * l.pitch + x;
        // cost(d) over the 17 columns around each pixel: the differences along d of
        // columns -8 .. +8 from the lane's, paired up by pmaddubsw (an even lane's pairs
        // start at even offsets from -8, an odd lane's at odd ones from -7), and the last
        // column of each alone.
        const auto cost = [&](int d) {
            const V last = T::Load(diffs.At(d, x) + kMotionEdgeSpan);
            const int16_t* even = diffs.Eights(d, 0, x);
            const int16_t* odd = diffs.Eights(d, 1, x);
            constexpr int kHalf = kMotionEdgeSpan / 2;
            return W{Add16(Add16(Words16(even - kHalf), Words16(even)), Even(last)),
                     Add16(Add16(Words16(odd - kHalf), Words16(odd)), Odd(last))};
        };
        // Every direction's cost first: the search below also takes the opposite of each
        // direction it moves to (the texture test needs cost(-bd)).
        W costs[2 * kMotionEdgeReach + 1];
        for (int d = -kMotionEdgeReach; d <= kMotionEdgeReach; ++d) costs[kMotionEdgeReach + d] = cost(d);
        W best = costs[kMotionEdgeReach];
        W opposite = best;
        const V zero = T::Zero();
        W bd{zero, zero};
        // Outwards to the left while the cost falls, then to the right against the best so
        // far; a lane still searching at step m took every step before it, so its
        // direction moves by one.
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            W active{Set16(zero, -1), Set16(zero, -1)};
            for (int m = 1; m <= kMotionEdgeReach; ++m) {
                const W c = costs[kMotionEdgeReach + sgn * m];
                const W gt = Greater(best, c);
                const W take{And(gt.e, active.e), And(gt.o, active.o)};
                best = Pick(take, c, best);
                opposite = Pick(take, costs[kMotionEdgeReach - sgn * m], opposite);
                if (sgn < 0) {
                    bd = bd + take;
                } else if (m == 1) {
                    bd = Pick(take, Words<T>(1), bd);
                } else {
                    bd = bd - take;
                }
                active = take;
            }
        }
        V dir = Merge(bd.e, bd.o);
        V sa3 = T::Load(a3), sa1 = T::Load(a1), sb1 = T::Load(b1), sb3 = T::Load(b3);
        // A direction stays only where it continues the lines two rows out better than
        // the vertical does: the samples along each lane's direction, for every vector,
        // even one whose lanes all stay vertical (a branch on that mispredicts on real
        // pictures).
        const W ver0 = Curvature(Split(sa3), Split(sb1), Split(sa1)) + Curvature(Split(sa1), Split(sb3), Split(sb1));
#if defined(__AVX2__)
        if constexpr (std::is_same_v<T, Ymm>) {
            ShuffleAlong(dir, a3, a1, b1, b3, sa3, sa1, sb1, sb3);
        } else
#endif
        {
            // Picked by compares against each direction.
            for (int d = -kMotionEdgeReach; d <= kMotionEdgeReach; ++d) {
                if (d == 0) continue;
                const V is = Eq8(dir, T::Set1(d));
                sa3 = T::Select(is, T::Load(a3 + 3 * d), sa3);
                sa1 = T::Select(is, T::Load(a1 + d), sa1);
                sb1 = T::Select(is, T::Load(b1 - d), sb1);
                sb3 = T::Select(is, T::Load(b3 - 3 * d), sb3);
            }
        }
        const W verD = Curvature(Split(sa3), Split(sb1), Split(sa1)) + Curvature(Split(sa1), Split(sb3), Split(sb1));
        const W keep = Greater(ver0, verD);
        // Nor where the opposite direction matches nearly as well (4 cost(-d) <= 3 cost(0)):
        // the lines are a texture (aliased rings, say) rather than an edge.
        const W vertical = costs[kMotionEdgeReach];
        const W distinct = Greater(Shl<2>(opposite), vertical + vertical + vertical);
        const V kept = And(Merge(keep.e, keep.o), Merge(distinct.e, distinct.o));
        // A strong edge (at least two pixels a line, at less than half the vertical's
        // cost, the opposite slant costing more than vertical) is stored with 8 added to
        // its magnitude: for directions 2..4 and -4..-2, flipping bit 3 does that.
        const W wide = Greater(Abs(bd), Words<T>(kMotionEdgeStrongReach - 1));
        const W cheap = Greater(vertical, best + best);
        const W oneSided = Greater(opposite, vertical);
        // Luma lines only: chroma keeps every direction's half-and-half average.
        const V luma = T::Set1(l.blockWidth == kMotionBlockWidth ? -1 : 0);
        const V strong = And(And(And(kept, luma), Merge(oneSided.e, oneSided.o)),
                             And(Merge(wide.e, wide.o), Merge(cheap.e, cheap.o)));
        // A strong edge's sample is the cubic along it through the four kept lines,
        // within the two nearest samples; any other direction's the average of those two.
        const W c4 = Shr<4>(Nine(Split(sa1) + Split(sb1)) - (Split(sa3) + Split(sb3)) + Words<T>(8));
        const V edge4 = T::MinU(T::MaxU(SatMerge(c4.e, c4.o), T::MinU(sa1, sb1)), T::MaxU(sa1, sb1));
        along = T::Select(strong, edge4, T::Avg(sa1, sb1));
        return Xor(And(dir, kept), And(strong, T::Set1(kMotionEdgeStrong)));
    }

#if defined(__AVX2__)
    // a1[x + d], b1[x - d], a3[x + 3d] and b3[x - 3d] for each lane's direction d (-4..4),
    // by byte shuffles within each 16-lane half: windows of 16 samples that together cover
    // the reach of the half's lanes, each lane's index into them its offset plus d (or 3d).
    static void ShuffleAlong(V dir, const uint8_t* a3, const uint8_t* a1, const uint8_t* b1, const uint8_t* b3,
                             V& sa3, V& sa1, V& sb1, V& sb3) {
        constexpr int kNear = kMotionEdgeReach;      // the reach of d
        constexpr int kFar = 3 * kMotionEdgeReach;   // the reach of 3d
        const V lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
                                         8, 9, 10, 11, 12, 13, 14, 15);
        const V near = _mm256_add_epi8(lanes, T::Set1(kNear));
        const V far = _mm256_add_epi8(lanes, T::Set1(kFar));
        const V dir3 = _mm256_add_epi8(_mm256_add_epi8(dir, dir), dir);
        // Sample i of the 32 or 48 from `from` (the low half's; the high half's from
        // from + 16): window k, a load from from + 16 k, holds samples 16 k .. 16 k + 15 of
        // both halves, and a shuffle reads an index's low four bits.
        const auto pick2 = [](const uint8_t* from, V i) {
            const V w0 = _mm256_shuffle_epi8(T::Load(from), i);
            const V w1 = _mm256_shuffle_epi8(T::Load(from + 16), i);
            return T::Select(_mm256_cmpgt_epi8(i, T::Set1(15)), w1, w0);
        };
        const auto pick3 = [](const uint8_t* from, V i) {
            const V w0 = _mm256_shuffle_epi8(T::Load(from), i);
            const V w1 = _mm256_shuffle_epi8(T::Load(from + 16), i);
            const V w2 = _mm256_shuffle_epi8(T::Load(from + 32), i);
            const V w01 = T::Select(_mm256_cmpgt_epi8(i, T::Set1(15)), w1, w0);
            return T::Select(_mm256_cmpgt_epi8(i, T::Set1(31)), w2, w01);
        };
        static_assert(2 * kNear < 16 && 2 * kFar < 32, "the windows cover the reach");
        sa1 = pick2(a1 - kNear, _mm256_add_epi8(near, dir));
        sb1 = pick2(b1 - kNear, _mm256_sub_epi8(near, dir));
        sa3 = pick3(a3 - kFar, _mm256_add_epi8(far, dir3));
        sb3 = pick3(b3 - kFar, _mm256_sub_epi8(far, dir3));
    }
#endif

    // Exactly directions[from .. to - 1] (the entries either side are set to 0 first), and
    // the samples along them in out[from .. to - 1], into the line's slack past `to` at most:
    // the pixel pass reads each lane's before it writes it. Chunk by chunk: the differences
    // of every direction first, then the lanes.
    static void Directions(const MotionLine& l, int64_t from, int64_t to) {
        DirectionDiffs diffs;
        for (int64_t x0 = from; x0 < to; x0 += DirectionDiffs::kChunk) {
            const int64_t x1 = to - x0 < DirectionDiffs::kChunk ? to : x0 + DirectionDiffs::kChunk;
            diffs.Fill<T>(l, x0, x1);
            DirectionSteps(l, diffs, x0, x1);
        }
    }

    static void DirectionSteps(const MotionLine& l, const DirectionDiffs& diffs, int64_t x, int64_t to) {
        uint8_t* out = reinterpret_cast<uint8_t*>(l.directions);
        V along;
        for (; to - x >= T::kLanes; x += T::kLanes) {
            T::Store(out + x, DirectionLanes(l, diffs, x, along));
            T::Store(l.out + x, along);
        }
        if (x == to) return;
        if constexpr (sizeof...(Rest) > 0) {
            LineRows<Rest...>::DirectionSteps(l, diffs, x, to);
        } else {
            uint8_t lanes[T::kLanes > 16 ? T::kLanes : 16];
            T::Store(lanes, DirectionLanes(l, diffs, x, along));
            T::Store(l.out + x, along);
            std::memcpy(out + x, lanes, static_cast<size_t>(to - x));
        }
    }

    // The sample of `row` at lane x displaced by s half pixels.
    static V Sample(const uint8_t* row, int s) {
        if ((s & 1) == 0) return T::Load(row + s / 2);
        const int f = s >> 1;
        return T::Avg(T::Load(row + f), T::Load(row + f + 1));
    }

    // The samples the candidate along a vector reads: fields k - 1 and k + 1 at the
    // made-up line and the lines two and four above and below it, fields k - 2 and k + 2
    // at the kept lines above and below it.
    struct Along {
        V mp, mn, mpu, mnu, mpd, mnd, mpu2, mnu2, mpd2, mnd2, q1, q1b, r1, r1b;
    };

    // Along one vector v for every lane.
    static Along AlongOne(const MotionLine& l, int64_t x, MotionVector v) {
        const int64_t p = l.pitch;
        const uint8_t* prev = l.before + x;
        const uint8_t* next = l.after + x;
        const uint8_t* prev2 = l.before2 + x;
        const uint8_t* next2 = l.after2 + x;
        const int back = -v.vx2, fwd = v.vx2;
        const int64_t hy = v.vy / 2, vy = v.vy;
        return {Sample(prev - hy * p, back),        Sample(next + hy * p, fwd),
                Sample(prev - (hy + 1) * p, back),  Sample(next + (hy - 1) * p, fwd),
                Sample(prev - (hy - 1) * p, back),  Sample(next + (hy + 1) * p, fwd),
                Sample(prev - (hy + 2) * p, back),  Sample(next + (hy - 2) * p, fwd),
                Sample(prev - (hy - 2) * p, back),  Sample(next + (hy + 2) * p, fwd),
                T::Load(prev2 - vy * p + back),     T::Load(prev2 + (1 - vy) * p + back),
                T::Load(next2 + vy * p + fwd),      T::Load(next2 + (1 + vy) * p + fwd)};
    }

    // Where the samples along each block's vector lie for the lanes from x, each group of
    // kWidth lanes (8 luma, 4 chroma) at its own block's displacement: the columns, from
    // the rows' starts, of the pair a half-pixel sample averages on the side of field k - 1
    // (b, b1) and of field k + 1 (f, f1), the same column twice for a whole-pixel one, and
    // of the whole samples two fields away (b2, f2). Taken once per step and shared by the
    // gate's side columns.
    //
    // Steps of 32 lanes also hold the windows (WindowOf) of the rows the gate reads, shared
    // by its side columns, and which blocks' vectors are half-pixel ones.
    template <int kWidth>
    struct Reach {
        static constexpr int kGroups = T::kLanes / kWidth;
        int64_t b[kGroups], b1[kGroups], f[kGroups], f1[kGroups], b2[kGroups], f2[kGroups];
#if defined(__AVX2__)
        BlockWindow gate[6];  // fields k - 1, k + 1, then k - 2 and k + 2 at both kept lines
        __m256i odd;
#endif
    };
    static constexpr bool Windowed(int) { return kWindowed<T>; }
    struct NoReach {};

    template <int kWidth>
    static Reach<kWidth> ReachOf(const MotionLine& l, int64_t x) {
        Reach<kWidth> r;
        const int64_t p = l.pitch;
        const MotionVector* v = l.vectors + x / kWidth;
        for (int g = 0; g < Reach<kWidth>::kGroups; ++g) {
            const int64_t c = x + g * kWidth;
            const int fwd = v[g].vx2, back = -fwd;
            const int64_t hy = v[g].vy / 2, vy = v[g].vy;
            r.b[g] = c - hy * p + (back >> 1);
            r.b1[g] = r.b[g] + (back & 1);
            r.f[g] = c + hy * p + (fwd >> 1);
            r.f1[g] = r.f[g] + (fwd & 1);
            r.b2[g] = c - vy * p + back;
            r.f2[g] = c + vy * p + fwd;
        }
#if defined(__AVX2__)
        if constexpr (Windowed(kWidth)) {
            r.odd = OddLanes<kWidth>(v);
            r.gate[0] = WindowOf<kWidth>(l.before, r.b);
            r.gate[1] = WindowOf<kWidth>(l.after, r.f);
            r.gate[2] = WindowOf<kWidth>(l.before2, r.b2);
            r.gate[3] = WindowOf<kWidth>(l.before2 + p, r.b2);
            r.gate[4] = WindowOf<kWidth>(l.after2, r.f2);
            r.gate[5] = WindowOf<kWidth>(l.after2 + p, r.f2);
        }
#endif
        return r;
    }

    // The samples along each block's vector at dx columns from the lanes, by r. With
    // kGateOnly, only those the gate along the vector reads (mp, mn, q1, q1b, r1, r1b); the
    // others are left zero.
    template <int kWidth, bool kGateOnly = false>
    static Along AlongEach(const MotionLine& l, const Reach<kWidth>& r, int dx) {
        const int64_t p = l.pitch;
#if defined(__AVX2__)
        if constexpr (Windowed(kWidth)) {
            // Column dx of each group's window, and the next one for the half-pixel groups.
            const V column = T::Set1(1 + dx);
            const V pair = _mm256_add_epi8(column, r.odd);
            const auto whole = [&](const BlockWindow& w) { return FromWindow<kWidth>(w, column); };
            const auto half = [&](const BlockWindow& w) {
                return T::Avg(FromWindow<kWidth>(w, column), FromWindow<kWidth>(w, pair));
            };
            const auto rowHalf = [&](const uint8_t* row, const int64_t* o) { return half(WindowOf<kWidth>(row, o)); };
            if constexpr (kGateOnly) {
                const V zero = T::Zero();
                return {half(r.gate[0]),  half(r.gate[1]),  zero, zero, zero, zero, zero, zero, zero, zero,
                        whole(r.gate[2]), whole(r.gate[3]), whole(r.gate[4]), whole(r.gate[5])};
            } else {
                return {half(r.gate[0]),
                        half(r.gate[1]),
                        rowHalf(l.before - p, r.b),
                        rowHalf(l.after - p, r.f),
                        rowHalf(l.before + p, r.b),
                        rowHalf(l.after + p, r.f),
                        rowHalf(l.before - 2 * p, r.b),
                        rowHalf(l.after - 2 * p, r.f),
                        rowHalf(l.before + 2 * p, r.b),
                        rowHalf(l.after + 2 * p, r.f),
                        whole(r.gate[2]),
                        whole(r.gate[3]),
                        whole(r.gate[4]),
                        whole(r.gate[5])};
            }
        }
#endif
        const auto at = [dx](const uint8_t* row, const int64_t* o) {
            if constexpr (kWidth == kMotionBlockWidth) {
                return Gather(T(), row + dx, o);
            } else {
                return Gather4(T(), row + dx, o);
            }
        };
        const auto half = [&](const uint8_t* row, const int64_t* o, const int64_t* o1) {
            return T::Avg(at(row, o), at(row, o1));
        };
        if constexpr (kGateOnly) {
            const V zero = T::Zero();
            return {half(l.before, r.b, r.b1), half(l.after, r.f, r.f1), zero, zero, zero, zero, zero, zero, zero, zero,
                    at(l.before2, r.b2),       at(l.before2 + p, r.b2),  at(l.after2, r.f2),
                    at(l.after2 + p, r.f2)};
        } else {
            return {half(l.before, r.b, r.b1),        half(l.after, r.f, r.f1),        half(l.before - p, r.b, r.b1),
                    half(l.after - p, r.f, r.f1),     half(l.before + p, r.b, r.b1),   half(l.after + p, r.f, r.f1),
                    half(l.before - 2 * p, r.b, r.b1), half(l.after - 2 * p, r.f, r.f1),
                    half(l.before + 2 * p, r.b, r.b1), half(l.after + 2 * p, r.f, r.f1),
                    at(l.before2, r.b2),              at(l.before2 + p, r.b2),         at(l.after2, r.f2),
                    at(l.after2 + p, r.f2)};
        }
    }

    // Which vectors the lanes take: the zero vector, one vector for all, one for each block
    // of 8 lanes (luma) or of 4 (chroma).
    enum Kind { kStill, kOne, kEach, kEachChroma };

    // What AlongAt needs of the lanes' blocks for each kind.
    template <Kind kKind>
    using ReachFor = std::conditional_t<kKind == kEach, Reach<kMotionBlockWidth>,
                                        std::conditional_t<kKind == kEachChroma, Reach<kMotionChromaBlockWidth>, NoReach>>;

    template <Kind kKind>
    static V PixelLanes(const MotionLine& l, const GateTerms& gate, int64_t x, MotionVector v) {
        const int64_t p = l.pitch;
        const uint8_t* up = l.own + x;
        const uint8_t* dn = up + p;
        const uint8_t* prev = l.before + x;
        const uint8_t* next = l.after + x;
        const uint8_t* prev2 = l.before2 + x;
        const uint8_t* next2 = l.after2 + x;
        const uint8_t* dir = reinterpret_cast<const uint8_t*>(l.directions + x);

        const V a1 = T::Load(up), b1 = T::Load(dn), a3 = T::Load(up - p), b3 = T::Load(dn + p);
        const W wa1 = Split(a1), wb1 = Split(b1), wa3 = Split(a3), wb3 = Split(b3);
        // Vertical cubic: (9 (a1 + b1) - (a3 + b3) + 8) >> 4.
        const W near = wa1 + wb1;
        const W eight = Words<T>(8);
        W cubic = Nine(near) - (wa3 + wb3) + eight;
        cubic = Shr<4>(cubic);

        // Along the edge where the pixel and both neighbours lean the same way, from the
        // sample along the direction that the direction pass left in out (within a1 and b1
        // unless the edge is strong). Without a branch on whether any lane does: on real
        // pictures that branch goes either way.
        const V bd = T::Load(dir);
        const V zero = T::Zero();
        const V use = And(SameSign(T::Load(dir - 1), bd), SameSign(T::Load(dir + 1), bd));
        // A strong edge (magnitude above 8) leans three quarters towards its sample.
        const V strong = Or(Gt8(bd, T::Set1(kMotionEdgeStrong)), Gt8(T::Set1(-kMotionEdgeStrong), bd));
        const V edge = T::Load(l.out + x);
        const V se = T::Select(strong, edge, T::MinU(T::MaxU(edge, T::MinU(a1, b1)), T::MaxU(a1, b1)));
        const W wse = Split(se);
        const W half = Shr<1>(cubic + wse + Words<T>(1));
        const W most = Shr<2>(wse + wse + wse + cubic + Words<T>(2));
        const W along = Pick(W{EvenSigned(strong), OddSigned(strong)}, most, half);
        cubic = Pick(W{EvenSigned(use), OddSigned(use)}, along, cubic);

        // Temporal prediction along the zero vector.
        V p0 = T::Load(prev), n0 = T::Load(next);
        V pu = T::Load(prev - p), nu = T::Load(next - p), pd = T::Load(prev + p), nd = T::Load(next + p);
        V pu2 = T::Load(prev - 2 * p), nu2 = T::Load(next - 2 * p);
        V pd2 = T::Load(prev + 2 * p), nd2 = T::Load(next + 2 * p);
        const V q2 = T::Load(prev2), q2b = T::Load(prev2 + p), r2 = T::Load(next2), r2b = T::Load(next2 + p);
        const V change = T::AbsDiff(p0, n0);
        V diff = T::MaxU(T::HalfDown(change),
                         T::MaxU(T::Avg(T::AbsDiff(q2, a1), T::AbsDiff(q2b, b1)),
                                 T::Avg(T::AbsDiff(r2, a1), T::AbsDiff(r2b, b1))));
        V tavg = T::Avg(p0, n0);

        // The block's vector, where the fields agree better along it. Along the zero
        // vector the candidate equals the prediction above and is never taken, so lanes
        // of still blocks among moving ones keep it.
        V alongLanes = zero;  // lanes whose gate weighs the fields along their vector
        V alongWins = zero;   // where that gate picks the spatial value
        V taken = zero;       // lanes that take their block's vector
        if constexpr (kKind != kStill) {
            const ReachFor<kKind> reach = ReachAt<kKind>(l, x);
            const Along m = AlongAt<kKind>(l, x, 0, v, reach);
            const V md1 = T::Avg(T::AbsDiff(m.q1, a1), T::AbsDiff(m.q1b, b1));
            const V md2 = T::Avg(T::AbsDiff(m.r1, a1), T::AbsDiff(m.r1b, b1));
            const V mdiff = T::MaxU(T::HalfDown(T::AbsDiff(m.mp, m.mn)), T::MaxU(md1, md2));
            const auto take = T::Less(T::Key(mdiff), T::Key(diff));
            taken = take;
            // Lanes that take a trusted vector and have no edge direction.
            if (AnyTrusted(l, x)) {
                alongLanes = T::Select(use, zero, And(take, TrustLanes(l, x)));
                if (!None(alongLanes)) alongWins = SpatialAlong<kKind>(l, gate, x, v, reach, m);
            }
            p0 = T::Select(take, m.mp, p0);
            n0 = T::Select(take, m.mn, n0);
            pu = T::Select(take, m.mpu, pu);
            nu = T::Select(take, m.mnu, nu);
            pd = T::Select(take, m.mpd, pd);
            nd = T::Select(take, m.mnd, nd);
            pu2 = T::Select(take, m.mpu2, pu2);
            nu2 = T::Select(take, m.mnu2, nu2);
            pd2 = T::Select(take, m.mpd2, pd2);
            nd2 = T::Select(take, m.mnd2, nd2);
            tavg = T::Avg(p0, n0);
            diff = T::Select(take, mdiff, diff);
        }

        // E = S + ((14 T0 - 11 (Tu + Td) + 4 (Tu2 + Td2) + 64) >> 7): 14 t = 16 t - 2 t,
        // 11 t = 8 t + 2 t + t; every term stays within a signed word.
        const W t0 = Split(p0) + Split(n0);
        const W t1 = Split(pu) + Split(nu) + Split(pd) + Split(nd);
        const W t2 = Split(pu2) + Split(nu2) + Split(pd2) + Split(nd2);
        const W t1x3 = Shl<1>(t1) + t1;
        const W bend = Shr<7>(Shl<4>(t0) - Shl<1>(t0) - Shl<3>(t1) - t1x3 + Shl<2>(t2) + Words<T>(64));
        const W e = cubic + bend;
        // Clamping to [tavg - diff, tavg + diff] and then to 0..255 is clamping to their
        // overlap, which the saturated byte bounds are.
        V temporal = T::MinU(T::MaxU(SatMerge(e.e, e.o), T::SubSat(tavg, diff)), T::AddSat(tavg, diff));
        const V spatial = SatMerge(cubic.e, cubic.o);
        // Three quarters of the spatial value where fields k - 1 and k + 1 bend the other
        // way at the pixel than the kept lines clearly do, by more than max(16, 4 diff).
        {
            const W none = Words<T>(0);
            const W bendT = t1 - (t0 + t0);
            const W ca = wa3 + wb1 - (wa1 + wa1), cb = wa1 + wb3 - (wb1 + wb1);
            const W bendK = ca + cb;
            const W twiceK = Shl<1>(Abs(bendK));
            const W absT = Abs(bendT);
            const W strength = Pick(Greater(absT, twiceK), twiceK, absT);
            const W wdiff = Split(diff);
            const W fourDiff = Shl<2>(wdiff);
            const W floor = Pick(Greater(fourDiff, Words<T>(16)), fourDiff, Words<T>(16));
            const W up = Greater(bendT, none), down = Greater(none, bendT);
            const W kUp = Greater(bendK, none), kDown = Greater(none, bendK);
            const W opposed{Or(And(up.e, kDown.e), And(down.e, kUp.e)), Or(And(up.o, kDown.o), And(down.o, kUp.o))};
            const W clear = Greater(twiceK + Words<T>(1), Abs(ca) + Abs(cb));
            const W strong = Greater(strength, floor);
            const W moved = Greater(wdiff, none);
            const W all{And(And(opposed.e, clear.e), And(strong.e, moved.e)),
                        And(And(opposed.o, clear.o), And(strong.o, moved.o))};
            const V opposite = Merge(all.e, all.o);
            if (!None(opposite)) {
                const W sw = Split(spatial);
                const W mixed = Shr<2>(sw + sw + sw + Split(temporal) + Words<T>(2));
                temporal = T::Select(opposite, Merge(mixed.e, mixed.o), temporal);
            }
        }

        // The gate: eT - eS summed over columns x - 1, x, x + 1.
        const W spatialWins = Greater(ThreeColumns(gate, GateTerms::kGap, x), Words<T>(0));
        const V wins = T::Select(alongLanes, alongWins, Merge(spatialWins.e, spatialWins.o));
        const V gated = And(wins, T::Less(T::Key(zero), T::Key(diff)));
        // The spatial value stays within the temporal bounds where the vector is not
        // taken, fields k - 1 and k + 1 are the same at the pixel and the columns beside
        // it, the kept lines at the pixel are the same in field k - 2 or k + 2 and they
        // are smoother than the temporal change.
        const V oneSide = Or(And(Eq8(q2, a1), Eq8(q2b, b1)), And(Eq8(r2, a1), Eq8(r2b, b1)));
        const V agree = And(Eq8(change, zero), oneSide);
        const V candidates = T::Select(taken, zero, And(gated, agree));
        V spatialOut = spatial;
        if (!None(candidates)) {
            const W rougher = Greater(Smoothness(gate, x), Split(diff));
            const V beside = And(Eq8(T::Load(prev - 1), T::Load(next - 1)), Eq8(T::Load(prev + 1), T::Load(next + 1)));
            const V bounded = T::Select(Merge(rougher.e, rougher.o), zero, And(candidates, beside));
            spatialOut = T::Select(bounded, T::MinU(T::MaxU(spatial, T::SubSat(tavg, diff)), T::AddSat(tavg, diff)),
                                   spatial);
        }
        return T::Select(gated, spatialOut, temporal);
    }

    // A term of the chunk's table summed over the columns x - 1, x, x + 1 of each lane: for
    // an even pixel the odd column before it, its own and the odd one after, for an odd
    // pixel likewise. The column terms from one column before the lanes and from one after.
    static W ThreeColumns(const GateTerms& gate, GateTerms::Term t, int64_t x) {
        const int16_t* even = gate.Even(t, x);
        const int16_t* odd = gate.Odd(t, x);
        const W left{Words16(odd - 1), Words16(even)};
        const W right{Words16(odd), Words16(even + 1)};
        const V shared = Add16(left.o, right.e);
        return {Add16(shared, left.e), Add16(shared, right.o)};
    }

    // eS: the curvatures of the kept lines over the columns x - 1, x, x + 1.
    static W Smoothness(const GateTerms& gate, int64_t x) { return ThreeColumns(gate, GateTerms::kCurvature, x); }

    // The samples along the lanes' vectors at `dx` columns from lanes x: along v, or along
    // each block's own vector by `reach` (still the lanes' blocks, not the columns'). With
    // kGateOnly, only the samples the gate along the vector reads.
    template <Kind kKind>
    static ReachFor<kKind> ReachAt(const MotionLine& l, int64_t x) {
        if constexpr (kKind == kEach) {
            return ReachOf<kMotionBlockWidth>(l, x);
        } else if constexpr (kKind == kEachChroma) {
            return ReachOf<kMotionChromaBlockWidth>(l, x);
        } else {
            return NoReach{};
        }
    }
    template <Kind kKind, bool kGateOnly = false>
    static Along AlongAt(const MotionLine& l, int64_t x, int dx, MotionVector v, const ReachFor<kKind>& reach) {
        if constexpr (kKind == kOne) {
            return AlongOne(l, x + dx, v);
        } else if constexpr (kKind == kEach) {
            return AlongEach<kMotionBlockWidth, kGateOnly>(l, reach, dx);
        } else {
            return AlongEach<kMotionChromaBlockWidth, kGateOnly>(l, reach, dx);
        }
    }

    static bool AnyTrusted(const MotionLine& l, int64_t x) {
        const int bw = l.blockWidth;
        const uint8_t* t = l.trusted + x / bw;
        bool any = false;
        for (int g = 0; g < T::kLanes / bw; ++g) any = any || t[g] != 0;
        return any;
    }

    // 0xFF in the lanes of trusted blocks.
    static V TrustLanes(const MotionLine& l, int64_t x) {
        const int bw = l.blockWidth;
        uint8_t lanes[T::kLanes > 16 ? T::kLanes : 16] = {};
        for (int g = 0; g < T::kLanes / bw; ++g) {
            std::memset(lanes + g * bw, l.trusted[x / bw + g] != 0 ? 0xFF : 0, static_cast<size_t>(bw));
        }
        return T::Load(lanes);
    }

    // The gate along the vector: 2 eT - eS over the columns x - 1, x, x + 1, eT the
    // curvatures of fields k - 2 and k + 2 along twice the vector against the kept lines
    // and the change of fields k - 1 and k + 1 along it; the lanes where it is positive.
    // `centre` holds the samples at the lanes' own columns.
    template <Kind kKind>
    static V SpatialAlong(const MotionLine& l, const GateTerms& gate, int64_t x, MotionVector v,
                          const ReachFor<kKind>& reach, const Along& centre) {
        const int64_t p = l.pitch;
        const uint8_t* up = l.own + x;
        W eT = Words<T>(0);
        for (int dx = -1; dx <= 1; ++dx) {
            const Along m = dx == 0 ? centre : AlongAt<kKind, true>(l, x, dx, v, reach);
            const W a1 = Split(T::Load(up + dx)), b1 = Split(T::Load(up + dx + p));
            eT = eT + Curvature(Split(m.q1), Split(m.r1), a1) + Curvature(Split(m.q1b), Split(m.r1b), b1) +
                 Split(T::AbsDiff(m.mp, m.mn));
        }
        const W wins = Greater(eT + eT, Smoothness(gate, x));
        return Merge(wins.e, wins.o);
    }

    // Words of the int16 values from p, as many as a half of T holds.
    static V Words16(const int16_t* p) { return T::Load(reinterpret_cast<const uint8_t*>(p)); }

    // The gate's terms of each column from c on, zero vector: eT - eS of that column alone
    // and its eS in `curvature`, as words of its even and odd columns.
    static W Gap(const MotionLine& l, int64_t c, W& curvature) {
        const int64_t p = l.pitch;
        const uint8_t* up = l.own + c;
        const uint8_t* dn = up + p;
        const W a1 = Split(T::Load(up)), b1 = Split(T::Load(dn));
        const W a3 = Split(T::Load(up - p)), b3 = Split(T::Load(dn + p));
        const uint8_t* prev2 = l.before2 + c;
        const uint8_t* next2 = l.after2 + c;
        const W eT = Curvature(Split(T::Load(prev2)), Split(T::Load(next2)), a1) +
                     Curvature(Split(T::Load(prev2 + p)), Split(T::Load(next2 + p)), b1) +
                     Split(T::AbsDiff(T::Load(l.before + c), T::Load(l.after + c)));
        curvature = Curvature(a3, b1, a1) + Curvature(a1, b3, b1);
        return eT - curvature;
    }

    // The lanes x .. x + kLanes - 1, whole blocks of one line: along the one vector they
    // share, or along each block's own.
    static V PixelStep(const MotionLine& l, const GateTerms& gate, int64_t x) {
        constexpr MotionVector kZero{0, 0};
        if (l.vectors == nullptr) return PixelLanes<kStill>(l, gate, x, kZero);
        const int bw = l.blockWidth;
        const MotionVector* v = l.vectors + x / bw;
        bool same = true;
        for (int g = 1; g < T::kLanes / bw; ++g) same = same && v[g] == v[0];
        if (!same) {
            return bw == kMotionBlockWidth ? PixelLanes<kEach>(l, gate, x, kZero)
                                           : PixelLanes<kEachChroma>(l, gate, x, kZero);
        }
        return v[0] == kZero ? PixelLanes<kStill>(l, gate, x, kZero) : PixelLanes<kOne>(l, gate, x, v[0]);
    }

    // Every pixel of the line in one pass. The gate's column terms and the kept lines'
    // curvature come from a table made chunk by chunk, which computes each column's once
    // rather than for each of the three lanes that sum it.
    static void Pixels(const MotionLine& l) {
        GateTerms gate;
        for (int64_t x0 = 0; x0 < l.width; x0 += GateTerms::kChunk) {
            const int64_t x1 = l.width - x0 < GateTerms::kChunk ? l.width : x0 + GateTerms::kChunk;
            gate.Fill(x0, x1, [&](int64_t c, int16_t* even, int16_t* odd, int16_t* curvatureEven, int16_t* curvatureOdd) {
                W curvature;
                const W g = Gap(l, c, curvature);
                T::Store(reinterpret_cast<uint8_t*>(even), g.e);
                T::Store(reinterpret_cast<uint8_t*>(odd), g.o);
                T::Store(reinterpret_cast<uint8_t*>(curvatureEven), curvature.e);
                T::Store(reinterpret_cast<uint8_t*>(curvatureOdd), curvature.o);
                return T::kLanes;
            });
            PixelSteps(l, gate, x0, x1);
        }
    }

    // Steps start at multiples of 8 (chunks are whole vectors of the widest form), so a
    // step's luma blocks lie in the line: a wider form runs only where all its lanes do.
    // The last step of a chroma line may reach one block past the line's (the entry
    // HalveMotionVectors adds), for lanes beyond its end.
    static void PixelSteps(const MotionLine& l, const GateTerms& gate, int64_t x, int64_t to) {
        if constexpr (sizeof...(Rest) > 0) {
            for (; to - x >= T::kLanes; x += T::kLanes) T::Store(l.out + x, PixelStep(l, gate, x));
            if (x < to) LineRows<Rest...>::PixelSteps(l, gate, x, to);
        } else {
            // The last form covers what is left, writing into the line's slack past `to`.
            for (; x < to; x += T::kLanes) T::Store(l.out + x, PixelStep(l, gate, x));
        }
    }
};

// One made-up line: the directions of the whole line first (a pixel looks at its
// neighbours'), then its pixels in one pass whatever the vectors of its blocks.
template <class... Ts>
void InterpolateLine(const MotionLine& line) {
    line.directions[-1] = 0;
    line.directions[line.width] = 0;
    LineRows<Ts...>::Directions(line, 0, line.width);
    LineRows<Ts...>::Pixels(line);
}

}  // namespace
}  // namespace motion
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_MOTION_LINE_ROWS_H
