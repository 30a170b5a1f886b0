// SSE2 PixelAdaptiveKernel and PixelAdaptiveCopyKernel: the pixel plans with rows of 16
// pixels (32 frame bytes) per step in unsigned byte arithmetic. Aligned loads and stores
// on the frame copies, the difference map, the smoothed rows and the motion memory;
// unaligned destination stores.
//
// Each even line is decided in one pass that also computes the two difference-map rows
// it brings in and smooths them from registers (the neighbours of a step come from the
// steps beside it, zero beyond the row), so the map is only written, never read back.
#include <emmintrin.h>

#include "common/frame_size.h"
#include "kernels/two_frame/pixel_adaptive_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/pixel_adaptive_stores.h"
#include "kernels/x86/sse2.h"

namespace vp {
namespace {

using sse2::LoadAligned;
using sse2::StoreAligned;

constexpr int kPixelsPerStep = 16;

// The luma bytes of 16 pixels: the low byte of each 16-bit word of two aligned loads,
// packed with unsigned saturation (exact, since every word is at most 255).
inline __m128i Luma(const uint8_t* p) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    return _mm_packus_epi16(_mm_and_si128(LoadAligned(p), low), _mm_and_si128(LoadAligned(p + 16), low));
}

// avg(avg(d(x - 1), d(x)), avg(d(x + 1), d(x + 2))) for the 16 pixels of `here`, with
// `before` and `after` the differences of the steps left and right of it.
inline __m128i Smooth(__m128i before, __m128i here, __m128i after) {
    const __m128i left = _mm_or_si128(_mm_slli_si128(here, 1), _mm_srli_si128(before, 15));
    const __m128i right1 = _mm_or_si128(_mm_srli_si128(here, 1), _mm_slli_si128(after, 15));
    const __m128i right2 = _mm_or_si128(_mm_srli_si128(here, 2), _mm_slli_si128(after, 14));
    return _mm_avg_epu8(_mm_avg_epu8(left, here), _mm_avg_epu8(right1, right2));
}

inline __m128i Difference(const uint8_t* c, const uint8_t* p, int x) {
    return sse2::AbsDiff(Luma(c + 2 * x), Luma(p + 2 * x));
}

// Rows with streamed destination lines (kStreamOut) and difference-map rows
// (kStreamMap), for a frame too large to stay in the cache until the next one.
template <bool kStreamOut, bool kStreamMap>
struct PixelRows {
    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) { sse2::CopyRow<kStreamOut>(s, d, n); }

    static void DiffRow(const PixelFrames& f, int r, uint8_t* out) {
        const uint8_t* c = f.CurrentLine(r);
        const uint8_t* p = f.PreviousLine(r);
        uint8_t* values = f.DiffValues(r);
        const __m128i zero = _mm_setzero_si128();
        __m128i before = zero, here = Difference(c, p, 0);
        for (int x = 0; x < f.width; x += kPixelsPerStep) {
            const __m128i after = x + kPixelsPerStep < f.width ? Difference(c, p, x + kPixelsPerStep) : zero;
            StoreAligned(values + x, here);
            if (out != nullptr) StoreAligned(out + x, Smooth(before, here, after));
            before = here;
            here = after;
        }
    }

    static void DecideLine(const PixelFrames& f, int i, uint8_t* out) {
        const PixelLine l(f, i);
        const __m128i zero = _mm_setzero_si128();
        const __m128i threshold = _mm_set1_epi8(static_cast<char>(kStaticMotion));
        __m128i dBelowBefore = zero, dBelow = Difference(l.below, l.previousBelow, 0);
        __m128i dAfterBefore = zero, dAfter = Difference(l.after, l.previousAfter, 0);
        for (int x = 0; x < f.width; x += kPixelsPerStep) {
            const bool more = x + kPixelsPerStep < f.width;
            const __m128i dBelowNext = more ? Difference(l.below, l.previousBelow, x + kPixelsPerStep) : zero;
            const __m128i dAfterNext = more ? Difference(l.after, l.previousAfter, x + kPixelsPerStep) : zero;
            sse2::StoreUnit<kStreamMap>(l.valuesBelow + x, dBelow);
            sse2::StoreUnit<kStreamMap>(l.valuesAfter + x, dAfter);
            const __m128i p = LoadAligned(l.rowA + x);
            const __m128i q = LoadAligned(l.rowB + x);
            const __m128i a = Smooth(dBelowBefore, dBelow, dBelowNext);
            const __m128i b = Smooth(dAfterBefore, dAfter, dAfterNext);
            StoreAligned(l.rowA + x, a);
            StoreAligned(l.rowB + x, b);
            dBelowBefore = dBelow;
            dBelow = dBelowNext;
            dAfterBefore = dAfter;
            dAfter = dAfterNext;

            const __m128i m = _mm_avg_epu8(q, a);
            const __m128i v0 = _mm_avg_epu8(m, _mm_avg_epu8(p, zero));
            const __m128i v1 = _mm_avg_epu8(m, _mm_avg_epu8(b, zero));
            // max(v, avg(memory, v)) is v when memory <= v and avg(memory, v) otherwise.
            const __m128i m0 = _mm_max_epu8(v0, _mm_avg_epu8(LoadAligned(l.memory0 + x), v0));
            const __m128i m1 = _mm_max_epu8(v1, _mm_avg_epu8(LoadAligned(l.memory1 + x), v1));
            StoreAligned(l.memory0 + x, m0);
            StoreAligned(l.memory1 + x, m1);
            // Static where neither memory exceeds the threshold: max - threshold saturates to 0.
            const __m128i still = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_max_epu8(m0, m1), threshold), zero);
            // One decision byte per pixel covers its luma byte and the chroma byte l.after it.
            const __m128i stillLow = _mm_unpacklo_epi8(still, still);
            const __m128i stillHigh = _mm_unpackhi_epi8(still, still);
            const uint8_t* h = l.here + 2 * x;
            const __m128i interpolatedLow = _mm_avg_epu8(LoadAligned(l.above + 2 * x), LoadAligned(l.below + 2 * x));
            const __m128i interpolatedHigh =
                _mm_avg_epu8(LoadAligned(l.above + 2 * x + 16), LoadAligned(l.below + 2 * x + 16));
            sse2::StoreUnit<kStreamOut>(out + 2 * x, sse2::Select(stillLow, LoadAligned(h), interpolatedLow));
            sse2::StoreUnit<kStreamOut>(out + 2 * x + 16,
                                        sse2::Select(stillHigh, LoadAligned(h + 16), interpolatedHigh));
        }
    }
};

// Rows of the copy kernel: the frame copy with plain stores, the destination streamed
// (kStreamOut); an odd line goes to both from the same loads.
template <bool kStreamOut>
struct CopyRows {
    static void ToCopy(const uint8_t* s, uint8_t* c, int64_t n) { sse2::CopyRow<false>(s, c, n); }
    static void ToBoth(const uint8_t* s, uint8_t* c, uint8_t* d, int64_t n) {
        int64_t x = 0;
        for (; x + sse2::kUnitBytes <= n; x += sse2::kUnitBytes) {
            const __m128i v = sse2::Load(s + x);
            sse2::StoreUnit<false>(c + x, v);
            sse2::StoreUnit<kStreamOut>(d + x, v);
        }
        for (; x < n; ++x) c[x] = d[x] = s[x];
    }
};

}  // namespace

void PixelAdaptiveCopyKernel_Sse2(const uint8_t* src, uint8_t* copy, uint8_t* dst, int width, int height,
                                  int srcPitch, int copyPitch, int dstPitch) {
    sse2::PixelAdaptiveCopyWithStores<CopyRows>(src, copy, dst, width, height, srcPitch, copyPitch, dstPitch);
}

void PixelAdaptiveKernel_Sse2(uint8_t* dst, const uint8_t* current, const uint8_t* previous, int width,
                              int height, int copyPitch, int dstPitch, const PixelAdaptiveBuffers& buffers) {
    sse2::PixelAdaptiveWithStores<PixelRows>(dst, current, previous, width, height, copyPitch, dstPitch, buffers);
}

}  // namespace vp
