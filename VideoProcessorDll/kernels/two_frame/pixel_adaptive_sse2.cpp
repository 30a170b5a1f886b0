// SSE2 PixelAdaptiveKernel: 16 pixels (32 frame bytes) per step in unsigned byte
// arithmetic. Aligned loads and stores on the frame copies, the difference map, the
// smoothed rows and the motion memory; unaligned smoothing taps and destination stores.
// Each difference-map row is computed just before its first use, so the rows a line
// needs are still in cache when it is decided.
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

class Kernel {
public:
    Kernel(const uint8_t* current, const uint8_t* previous, int width, int copyPitch,
           const PixelAdaptiveBuffers& buffers)
        : current_(current), previous_(previous), width_(width), copyPitch_(copyPitch), buffers_(buffers) {}

    const uint8_t* CurrentLine(int r) const { return LineAt(current_, r, copyPitch_); }

    // Values of difference-map row r (the zero margins lie around them).
    uint8_t* DiffValues(int r) const {
        return buffers_.diffMap + static_cast<ptrdiff_t>(r) * buffers_.diffStride + kDiffMargin;
    }

    void ComputeDiffRow(int r) const {
        const uint8_t* c = CurrentLine(r);
        const uint8_t* p = LineAt(previous_, r, copyPitch_);
        uint8_t* values = DiffValues(r);
        for (int x = 0; x < width_; x += kPixelsPerStep) {
            StoreAligned(values + x, AbsDiff(Luma(c + 2 * x), Luma(p + 2 * x)));
        }
    }

    // avg(avg(d(x - 1), d(x)), avg(d(x + 1), d(x + 2))) for the 16 pixels at `values`.
    static __m128i Smooth(const uint8_t* values) {
        const __m128i left = _mm_avg_epu8(sse2::Load(values - 1), LoadAligned(values));
        const __m128i right = _mm_avg_epu8(sse2::Load(values + 1), sse2::Load(values + 2));
        return _mm_avg_epu8(left, right);
    }

    void SmoothRow(int r, uint8_t* out) const {
        const uint8_t* values = DiffValues(r);
        for (int x = 0; x < width_; x += kPixelsPerStep) StoreAligned(out + x, Smooth(values + x));
    }

    // Decides even line i into `out` and updates memory rows i and i + 1; rows A and B
    // hold the smoothed lines i - 1 and i on entry and i + 1 and i + 2 on return.
    void DecideLine(int i, uint8_t* out) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i threshold = _mm_set1_epi8(static_cast<char>(kStaticMotion));
        const uint8_t* above = CurrentLine(i - 1);
        const uint8_t* here = CurrentLine(i);
        const uint8_t* below = CurrentLine(i + 1);
        const uint8_t* nextValues = DiffValues(i + 1);
        const uint8_t* afterValues = DiffValues(i + 2);
        uint8_t* rowA = buffers_.smoothRows;
        uint8_t* rowB = buffers_.smoothRows + width_;
        uint8_t* memory0 = buffers_.motionMemory + static_cast<ptrdiff_t>(i) * width_;
        uint8_t* memory1 = memory0 + width_;
        for (int x = 0; x < width_; x += kPixelsPerStep) {
            const __m128i p = LoadAligned(rowA + x);
            const __m128i q = LoadAligned(rowB + x);
            const __m128i a = Smooth(nextValues + x);
            const __m128i b = Smooth(afterValues + x);
            StoreAligned(rowA + x, a);
            StoreAligned(rowB + x, b);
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
            sse2::Store(out + 2 * x, _mm_or_si128(_mm_and_si128(stillLow, LoadAligned(h)),
                                                  _mm_andnot_si128(stillLow, interpolatedLow)));
            sse2::Store(out + 2 * x + 16, _mm_or_si128(_mm_and_si128(stillHigh, LoadAligned(h + 16)),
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

}  // namespace

void PixelAdaptiveKernel_Sse2(uint8_t* dst, const uint8_t* current, const uint8_t* previous, int width,
                              int height, int copyPitch, int dstPitch, const PixelAdaptiveBuffers& buffers) {
    const int64_t n = LineBytes(width);
    const Kernel k(current, previous, width, copyPitch, buffers);
    sse2::CopyRow(current, dst, n);

    // Rows 0 to 2 first: the smoothing starts from lines 1 and 2, and row 0 is part of
    // the map too.
    for (int r = 0; r < 3; ++r) k.ComputeDiffRow(r);
    k.SmoothRow(1, buffers.smoothRows);
    k.SmoothRow(2, buffers.smoothRows + width);
    int computed = 3;  // map rows 0 .. computed - 1 are done
    for (int i = 2; i < height - 2; i += 2) {
        for (; computed <= i + 2; ++computed) k.ComputeDiffRow(computed);
        k.DecideLine(i, LineAt(dst, i, dstPitch));
    }
    for (; computed < height; ++computed) k.ComputeDiffRow(computed);

    sse2::CopyRow(k.CurrentLine(height - 2), LineAt(dst, height - 2, dstPitch), n);
    // An odd height ends on an even line that no rule above reaches; it keeps the
    // current frame's line rather than whatever the destination held.
    if (height & 1) sse2::CopyRow(k.CurrentLine(height - 1), LineAt(dst, height - 1, dstPitch), n);
}

}  // namespace vp
