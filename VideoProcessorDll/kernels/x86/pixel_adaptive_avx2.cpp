// AVX2 PixelAdaptiveKernel and PixelAdaptiveCopyKernel: the pixel plans with rows of 32
// pixels (64 frame bytes) per step in unsigned byte arithmetic, and one step of 16 pixels
// when the width is an odd multiple of 16, run on vectors whose upper half is zero and
// stored by halves. Each even line is decided in one
// pass that also computes the two difference-map rows it brings in and smooths them from
// registers (the neighbours of a step come from the steps beside it, zero beyond the row),
// so the map is only written, never read back. Also the frame-and-field copy.
#include <immintrin.h>

#include "common/frame_size.h"
#include "kernels/two_frame/pixel_adaptive_plan.h"
#include "kernels/x86/avx2.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/pixel_adaptive_stores.h"

namespace vp {
namespace {

// Loads and stores of one step: 32 pixels, or 16 in the low half with a zero upper half.
template <int kPixels>
struct Step {
    static constexpr bool kFull = kPixels == 32;
    // Luma bytes of the step's pixels, in pixel order: the low byte of each 16-bit word,
    // packed with unsigned saturation (exact: every word is at most 255).
    static __m256i Luma(const uint8_t* p) {
        const __m256i low = _mm256_set1_epi16(0x00FF);
        if (kFull) {
            const __m256i a = _mm256_and_si256(avx2::Load(p), low), b = _mm256_and_si256(avx2::Load(p + 32), low);
            return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        }
        const __m256i both = _mm256_and_si256(avx2::Load(p), low);  // 16 pixels, 32 bytes
        const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
        return _mm256_inserti128_si256(_mm256_setzero_si256(), packed, 0);
    }
    // One byte per pixel, of a buffer row.
    static __m256i LoadRow(const uint8_t* p) {
        if (kFull) return avx2::Load(p);
        return _mm256_inserti128_si256(_mm256_setzero_si256(), sse2::Load(p), 0);
    }
    template <bool kStream>
    static void StoreRow(uint8_t* p, __m256i v) {
        if (kFull) {
            avx2::Store<kStream>(p, v);
        } else {
            avx2::Store<kStream>(p, _mm256_castsi256_si128(v));
        }
    }
};

inline __m256i AbsDiff(__m256i a, __m256i b) { return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a)); }

// avg(avg(d(x - 1), d(x)), avg(d(x + 1), d(x + 2))) for the 32 pixels of `here`, with
// `before` and `after` the differences of the steps left and right of it.
inline __m256i Smooth(__m256i before, __m256i here, __m256i after) {
    const __m256i lowered = _mm256_permute2x128_si256(before, here, 0x21);  // before.hi, here.lo
    const __m256i raised = _mm256_permute2x128_si256(here, after, 0x21);    // here.hi, after.lo
    const __m256i left = _mm256_alignr_epi8(here, lowered, 15);
    const __m256i right1 = _mm256_alignr_epi8(raised, here, 1);
    const __m256i right2 = _mm256_alignr_epi8(raised, here, 2);
    return _mm256_avg_epu8(_mm256_avg_epu8(left, here), _mm256_avg_epu8(right1, right2));
}

// Differences of the step at pixel x (zero from the width on).
inline __m256i Difference(const uint8_t* c, const uint8_t* p, int x, int width) {
    if (x >= width) return _mm256_setzero_si256();
    if (x + 32 <= width) return AbsDiff(Step<32>::Luma(c + 2 * x), Step<32>::Luma(p + 2 * x));
    return AbsDiff(Step<16>::Luma(c + 2 * x), Step<16>::Luma(p + 2 * x));
}

// Calls body(x, Step<32>()) per whole step of a row of `width` pixels, then
// body(x, Step<16>()) for a last 16.
template <typename Body>
inline void Steps(int width, Body&& body) {
    int x = 0;
    for (; x + 32 <= width; x += 32) body(x, Step<32>());
    if (x < width) body(x, Step<16>());
}

// Rows with streamed destination lines (kStreamOut) and difference-map rows
// (kStreamMap), for a frame too large to stay in the cache until the next one.
template <bool kStreamOut, bool kStreamMap>
struct PixelRows {
    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) { avx2::CopyRow<kStreamOut>(s, d, n); }

    static void DiffRow(const PixelFrames& f, int r, uint8_t* out) {
        const uint8_t* c = f.CurrentLine(r);
        const uint8_t* p = f.PreviousLine(r);
        uint8_t* values = f.DiffValues(r);
        __m256i before = _mm256_setzero_si256(), here = Difference(c, p, 0, f.width);
        Steps(f.width, [&](int x, auto step) {
            using S = decltype(step);
            const __m256i after = Difference(c, p, x + 32, f.width);
            S::template StoreRow<false>(values + x, here);
            if (out != nullptr) S::template StoreRow<false>(out + x, Smooth(before, here, after));
            before = here;
            here = after;
        });
    }

    static void DecideLine(const PixelFrames& f, int i, uint8_t* out) {
        const PixelLine l(f, i);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i threshold = _mm256_set1_epi8(static_cast<char>(kStaticMotion));
        const int width = f.width;
        __m256i dBelowBefore = zero, dBelow = Difference(l.below, l.previousBelow, 0, width);
        __m256i dAfterBefore = zero, dAfter = Difference(l.after, l.previousAfter, 0, width);
        Steps(width, [&](int x, auto step) {
            using S = decltype(step);
            const __m256i dBelowNext = Difference(l.below, l.previousBelow, x + 32, width);
            const __m256i dAfterNext = Difference(l.after, l.previousAfter, x + 32, width);
            S::template StoreRow<kStreamMap>(l.valuesBelow + x, dBelow);
            S::template StoreRow<kStreamMap>(l.valuesAfter + x, dAfter);
            const __m256i p = S::LoadRow(l.rowA + x);
            const __m256i q = S::LoadRow(l.rowB + x);
            const __m256i a = Smooth(dBelowBefore, dBelow, dBelowNext);
            const __m256i b = Smooth(dAfterBefore, dAfter, dAfterNext);
            S::template StoreRow<false>(l.rowA + x, a);
            S::template StoreRow<false>(l.rowB + x, b);
            dBelowBefore = dBelow;
            dBelow = dBelowNext;
            dAfterBefore = dAfter;
            dAfter = dAfterNext;

            const __m256i m = _mm256_avg_epu8(q, a);
            const __m256i v0 = _mm256_avg_epu8(m, _mm256_avg_epu8(p, zero));
            const __m256i v1 = _mm256_avg_epu8(m, _mm256_avg_epu8(b, zero));
            // max(v, avg(memory, v)) is v when memory <= v and avg(memory, v) otherwise.
            const __m256i m0 = _mm256_max_epu8(v0, _mm256_avg_epu8(S::LoadRow(l.memory0 + x), v0));
            const __m256i m1 = _mm256_max_epu8(v1, _mm256_avg_epu8(S::LoadRow(l.memory1 + x), v1));
            S::template StoreRow<false>(l.memory0 + x, m0);
            S::template StoreRow<false>(l.memory1 + x, m1);
            // Static where neither memory exceeds the threshold (max - threshold saturates
            // to 0), in the quarter order that the lane-wise unpacks l.below widen in order.
            const __m256i still = _mm256_permute4x64_epi64(
                _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_max_epu8(m0, m1), threshold), zero), _MM_SHUFFLE(3, 1, 2, 0));
            // One decision byte per pixel covers its luma byte and the chroma byte l.after it.
            const auto output = [&](int64_t at, __m256i keep) {
                const __m256i interpolated = _mm256_avg_epu8(avx2::Load(l.above + at), avx2::Load(l.below + at));
                avx2::Store<kStreamOut>(out + at, _mm256_blendv_epi8(interpolated, avx2::Load(l.here + at), keep));
            };
            output(2 * static_cast<int64_t>(x), _mm256_unpacklo_epi8(still, still));
            if (S::kFull) output(2 * static_cast<int64_t>(x) + 32, _mm256_unpackhi_epi8(still, still));
        });
    }
};

// Rows of the copy kernel: the frame copy with plain stores, the destination streamed
// (kStreamOut); an odd line goes to both from the same loads.
template <bool kStreamOut>
struct CopyRows {
    static void ToCopy(const uint8_t* s, uint8_t* c, int64_t n) { avx2::CopyRow<false>(s, c, n); }
    static void ToBoth(const uint8_t* s, uint8_t* c, uint8_t* d, int64_t n) {
        avx2::ForRow(
            n,
            [&](int64_t x, auto like) {
                const auto v = avx2::LoadAs(s + x, like);
                avx2::Store<false>(c + x, v);
                avx2::Store<kStreamOut>(d + x, v);
            },
            [&](int64_t x) { c[x] = d[x] = s[x]; });
    }
};

}  // namespace

void PixelAdaptiveCopyKernel_Avx2(const uint8_t* src, uint8_t* copy, uint8_t* dst, int width, int height,
                                  int srcPitch, int copyPitch, int dstPitch) {
    sse2::PixelAdaptiveCopyWithStores<CopyRows>(src, copy, dst, width, height, srcPitch, copyPitch, dstPitch);
}

void PixelAdaptiveKernel_Avx2(uint8_t* dst, const uint8_t* current, const uint8_t* previous, int width,
                              int height, int copyPitch, int dstPitch, const PixelAdaptiveBuffers& buffers) {
    sse2::PixelAdaptiveWithStores<PixelRows>(dst, current, previous, width, height, copyPitch, dstPitch, buffers);
}

}  // namespace vp
