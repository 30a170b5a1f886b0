// SSE2 PixelAdaptiveKernel: 16 pixels (32 frame bytes) per step in unsigned byte
// arithmetic. Aligned loads and stores on the frame copies, the difference map, the
// smoothed rows and the motion memory; unaligned destination stores.
//
// Each even line is decided in one pass that also computes the two difference-map rows
// it brings in and smooths them from registers (the neighbours of a step come from the
// steps beside it, zero beyond the row), so the map is only written, never read back.
#include <emmintrin.h>

#include "common/frame_size.h"
#include "kernels/intra/rows_sse2.h"
#include "kernels/two_frame/pixel_adaptive.h"

namespace vp {
namespace {

constexpr int kPixelsPerStep = 16;

inline __m128i LoadAligned(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreAligned(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// The luma bytes of 16 pixels: the low byte of each 16-bit word of two aligned loads,
// packed with unsigned saturation (exact, since every word is at most 255).
inline __m128i Luma(const uint8_t* p) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    return _mm_packus_epi16(_mm_and_si128(LoadAligned(p), low), _mm_and_si128(LoadAligned(p + 16), low));
}

inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// avg(avg(d(x - 1), d(x)), avg(d(x + 1), d(x + 2))) for the 16 pixels of `here`, with
// `before` and `after` the differences of the steps left and right of it.
inline __m128i Smooth(__m128i before, __m128i here, __m128i after) {
    const __m128i left = _mm_or_si128(_mm_slli_si128(here, 1), _mm_srli_si128(before, 15));
    const __m128i right1 = _mm_or_si128(_mm_srli_si128(here, 1), _mm_slli_si128(after, 15));
    const __m128i right2 = _mm_or_si128(_mm_srli_si128(here, 2), _mm_slli_si128(after, 14));
    return _mm_avg_epu8(_mm_avg_epu8(left, here), _mm_avg_epu8(right1, right2));
}

// Stores of the processor's own aligned buffers, streamed for a frame too large to stay
// in the cache until the next frame.
template <bool kStream>
inline void StoreBuffer(uint8_t* p, __m128i v) {
    if (kStream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    } else {
        StoreAligned(p, v);
    }
}

class Kernel {
public:
    Kernel(const uint8_t* current, const uint8_t* previous, int width, int copyPitch,
           const PixelAdaptiveBuffers& buffers)
        : current_(current), previous_(previous), width_(width), copyPitch_(copyPitch), buffers_(buffers) {}

    const uint8_t* CurrentLine(int r) const { return LineAt(current_, r, copyPitch_); }
    const uint8_t* PreviousLine(int r) const { return LineAt(previous_, r, copyPitch_); }

    // Values of difference-map row r (the zero margins lie around them).
    uint8_t* DiffValues(int r) const {
        return buffers_.diffMap + static_cast<ptrdiff_t>(r) * buffers_.diffStride + kDiffMargin;
    }

    static __m128i Difference(const uint8_t* c, const uint8_t* p, int x) {
        return AbsDiff(Luma(c + 2 * x), Luma(p + 2 * x));
    }

    // Difference-map row r, and its smoothing into `out` when that is given.
    void DiffRow(int r, uint8_t* out) const {
        const uint8_t* c = CurrentLine(r);
        const uint8_t* p = PreviousLine(r);
        uint8_t* values = DiffValues(r);
        const __m128i zero = _mm_setzero_si128();
        __m128i before = zero, here = Difference(c, p, 0);
        for (int x = 0; x < width_; x += kPixelsPerStep) {
            const __m128i after = x + kPixelsPerStep < width_ ? Difference(c, p, x + kPixelsPerStep) : zero;
            StoreAligned(values + x, here);
            if (out != nullptr) StoreAligned(out + x, Smooth(before, here, after));
            before = here;
            here = after;
        }
    }

    // Decides even line i into `out`: brings in map rows i + 1 and i + 2, updates memory
    // rows i and i + 1. Rows A and B hold the smoothed lines i - 1 and i on entry and
    // i + 1 and i + 2 on return.
    template <bool kStreamOut, bool kStreamMap>
    void DecideLine(int i, uint8_t* out) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i threshold = _mm_set1_epi8(static_cast<char>(kStaticMotion));
        const uint8_t* above = CurrentLine(i - 1);
        const uint8_t* here = CurrentLine(i);
        const uint8_t* below = CurrentLine(i + 1);
        const uint8_t* after = CurrentLine(i + 2);
        const uint8_t* previousBelow = PreviousLine(i + 1);
        const uint8_t* previousAfter = PreviousLine(i + 2);
        uint8_t* valuesBelow = DiffValues(i + 1);
        uint8_t* valuesAfter = DiffValues(i + 2);
        uint8_t* rowA = buffers_.smoothRows;
        uint8_t* rowB = buffers_.smoothRows + width_;
        uint8_t* memory0 = buffers_.motionMemory + static_cast<ptrdiff_t>(i) * width_;
        uint8_t* memory1 = memory0 + width_;
        __m128i dBelowBefore = zero, dBelow = Difference(below, previousBelow, 0);
        __m128i dAfterBefore = zero, dAfter = Difference(after, previousAfter, 0);
        for (int x = 0; x < width_; x += kPixelsPerStep) {
            const bool more = x + kPixelsPerStep < width_;
            const __m128i dBelowNext = more ? Difference(below, previousBelow, x + kPixelsPerStep) : zero;
            const __m128i dAfterNext = more ? Difference(after, previousAfter, x + kPixelsPerStep) : zero;
            StoreBuffer<kStreamMap>(valuesBelow + x, dBelow);
            StoreBuffer<kStreamMap>(valuesAfter + x, dAfter);
            const __m128i p = LoadAligned(rowA + x);
            const __m128i q = LoadAligned(rowB + x);
            const __m128i a = Smooth(dBelowBefore, dBelow, dBelowNext);
            const __m128i b = Smooth(dAfterBefore, dAfter, dAfterNext);
            StoreAligned(rowA + x, a);
            StoreAligned(rowB + x, b);
            dBelowBefore = dBelow;
            dBelow = dBelowNext;
            dAfterBefore = dAfter;
            dAfter = dAfterNext;

            const __m128i m = _mm_avg_epu8(q, a);
            const __m128i v0 = _mm_avg_epu8(m, _mm_avg_epu8(p, zero));
            const __m128i v1 = _mm_avg_epu8(m, _mm_avg_epu8(b, zero));
            // max(v, avg(memory, v)) is v when memory <= v and avg(memory, v) otherwise.
            const __m128i m0 = _mm_max_epu8(v0, _mm_avg_epu8(LoadAligned(memory0 + x), v0));
            const __m128i m1 = _mm_max_epu8(v1, _mm_avg_epu8(LoadAligned(memory1 + x), v1));
            StoreAligned(memory0 + x, m0);
            StoreAligned(memory1 + x, m1);
            // Static where neither memory exceeds the threshold: max - threshold saturates to 0.
            const __m128i still = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_max_epu8(m0, m1), threshold), zero);
            // One decision byte per pixel covers its luma byte and the chroma byte after it.
            const __m128i stillLow = _mm_unpacklo_epi8(still, still);
            const __m128i stillHigh = _mm_unpackhi_epi8(still, still);
            const uint8_t* h = here + 2 * x;
            const __m128i interpolatedLow = _mm_avg_epu8(LoadAligned(above + 2 * x), LoadAligned(below + 2 * x));
            const __m128i interpolatedHigh =
                _mm_avg_epu8(LoadAligned(above + 2 * x + 16), LoadAligned(below + 2 * x + 16));
            sse2::StoreUnit<kStreamOut>(out + 2 * x, _mm_or_si128(_mm_and_si128(stillLow, LoadAligned(h)),
                                                                  _mm_andnot_si128(stillLow, interpolatedLow)));
            sse2::StoreUnit<kStreamOut>(out + 2 * x + 16,
                                        _mm_or_si128(_mm_and_si128(stillHigh, LoadAligned(h + 16)),
                                                     _mm_andnot_si128(stillHigh, interpolatedHigh)));
        }
    }

private:
    const uint8_t* current_;
    const uint8_t* previous_;
    int width_;
    int copyPitch_;
    const PixelAdaptiveBuffers& buffers_;
};

template <bool kStreamOut, bool kStreamMap>
void Run(const Kernel& k, uint8_t* dst, int width, int height, int dstPitch, const PixelAdaptiveBuffers& buffers) {
    const int64_t n = LineBytes(width);
    sse2::CopyRow<kStreamOut>(k.CurrentLine(0), dst, n);
    // Row 0 belongs to the map too; the smoothing starts from lines 1 and 2.
    k.DiffRow(0, nullptr);
    k.DiffRow(1, buffers.smoothRows);
    k.DiffRow(2, buffers.smoothRows + width);
    int i = 2;
    for (; i < height - 2; i += 2) k.DecideLine<kStreamOut, kStreamMap>(i, LineAt(dst, i, dstPitch));
    // The rows no decided line brought in: line 3 of a 4-line frame, the last line of
    // an even height.
    for (int r = i + 1; r < height; ++r) k.DiffRow(r, nullptr);

    sse2::CopyRow<kStreamOut>(k.CurrentLine(height - 2), LineAt(dst, height - 2, dstPitch), n);
    // An odd height ends on an even line that no rule above reaches; it keeps the
    // current frame's line rather than whatever the destination held.
    if (height & 1) sse2::CopyRow<kStreamOut>(k.CurrentLine(height - 1), LineAt(dst, height - 1, dstPitch), n);
}

// Every source line into the copy and each odd one into the destination too, from the
// same loads.
template <bool kStreamCopy, bool kStreamOut>
void CopyLines(const uint8_t* src, uint8_t* copy, uint8_t* dst, int64_t n, int height, int srcPitch,
               int copyPitch, int dstPitch) {
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = LineAt(src, r, srcPitch);
        uint8_t* c = LineAt(copy, r, copyPitch);
        if ((r & 1) == 0) {
            sse2::CopyRow<kStreamCopy>(s, c, n);
            continue;
        }
        uint8_t* d = LineAt(dst, r, dstPitch);
        int64_t x = 0;
        for (; x + sse2::kUnitBytes <= n; x += sse2::kUnitBytes) {
            const __m128i v = sse2::Load(s + x);
            sse2::StoreUnit<kStreamCopy>(c + x, v);
            sse2::StoreUnit<kStreamOut>(d + x, v);
        }
        for (; x < n; ++x) c[x] = d[x] = s[x];
    }
}

}  // namespace

void PixelAdaptiveCopyKernel_Sse2(const uint8_t* src, uint8_t* copy, uint8_t* dst, int width, int height,
                                  int srcPitch, int copyPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    // A large frame copy is read again only after the whole frame has passed, by when it
    // would have left the cache: it is streamed when aligned, and so is the destination.
    const bool streamCopy = sse2::UseStreamingStores(copy, copyPitch, n, height);
    const bool streamOut = streamCopy && sse2::UseStreamingStores(dst, dstPitch, n, height);
    if (streamOut) {
        CopyLines<true, true>(src, copy, dst, n, height, srcPitch, copyPitch, dstPitch);
    } else if (streamCopy) {
        CopyLines<true, false>(src, copy, dst, n, height, srcPitch, copyPitch, dstPitch);
    } else {
        CopyLines<false, false>(src, copy, dst, n, height, srcPitch, copyPitch, dstPitch);
    }
    sse2::FinishStreaming(streamCopy);
}

void PixelAdaptiveKernel_Sse2(uint8_t* dst, const uint8_t* current, const uint8_t* previous, int width,
                              int height, int copyPitch, int dstPitch, const PixelAdaptiveBuffers& buffers) {
    const Kernel k(current, previous, width, copyPitch, buffers);
    // Large frames stream what is not read again during the frame: an aligned
    // destination (the host reads it afterwards) and the difference map.
    const int64_t n = LineBytes(width);
    const bool large = n * height >= sse2::kStreamingMinBytes;
    const bool streamOut = sse2::UseStreamingStores(dst, dstPitch, n, height);
    if (streamOut) {
        Run<true, true>(k, dst, width, height, dstPitch, buffers);
    } else if (large) {
        Run<false, true>(k, dst, width, height, dstPitch, buffers);
    } else {
        Run<false, false>(k, dst, width, height, dstPitch, buffers);
    }
    sse2::FinishStreaming(large);
}

}  // namespace vp
