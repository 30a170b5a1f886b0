// SSE2 BlendKernel: per step two 16-byte vectors of four source lines give two blended
// output lines, avg(avg(above, below), centre). Both output vectors are formed before
// either is stored, so in place each unit reads only bytes not yet rewritten by it.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "common/byte_ops.h"
#include "common/frame_size.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/rows_sse2.h"

namespace vp {
namespace {

using sse2::Load;
using sse2::Store;

template <bool kStream>
inline void BlendUnit(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                      uint8_t* d1, uint8_t* d2) {
    const __m128i a = Load(s0), b = Load(s1), c = Load(s2), e = Load(s3);
    const __m128i first = _mm_avg_epu8(_mm_avg_epu8(a, c), b);
    const __m128i second = _mm_avg_epu8(_mm_avg_epu8(b, e), c);
    sse2::StoreUnit<kStream>(d1, first);
    sse2::StoreUnit<kStream>(d2, second);
}

template <bool kStream>
void BlendPairRow(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                  uint8_t* d1, uint8_t* d2, int64_t n, const uint8_t* ahead0, const uint8_t* ahead1) {
    int64_t x = 0;
    for (; x + 2 * sse2::kUnitBytes <= n; x += 2 * sse2::kUnitBytes) {
        if ((x & 63) == 0) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead0 + x), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(ahead1 + x), _MM_HINT_T0);
        }
        BlendUnit<kStream>(s0 + x, s1 + x, s2 + x, s3 + x, d1 + x, d2 + x);
        BlendUnit<kStream>(s0 + x + 16, s1 + x + 16, s2 + x + 16, s3 + x + 16, d1 + x + 16, d2 + x + 16);
    }
    for (; x + sse2::kUnitBytes <= n; x += sse2::kUnitBytes) {
        BlendUnit<kStream>(s0 + x, s1 + x, s2 + x, s3 + x, d1 + x, d2 + x);
    }
    for (; x < n; ++x) {
        const uint8_t a = s0[x], b = s1[x], c = s2[x], e = s3[x];
        d1[x] = Avg(Avg(a, c), b);
        d2[x] = Avg(Avg(b, e), c);
    }
}

template <bool kStream>
void Blend(const uint8_t* src, uint8_t* dst, int64_t n, int height, int srcPitch, int dstPitch) {
    sse2::CopyRow<kStream>(src, dst, n);
    if (height == 1) return;
    const int pairs = (height - 2) / 2;
    for (int j = 0; j < pairs; ++j) {
        const int L = 2 * j + 1;
        // The lines two pairs ahead are fetched early; past the frame's end the last
        // line stands in, so no address outside the frame is formed.
        const int ahead = L + 6 < height ? L + 5 : height - 1;
        BlendPairRow<kStream>(LineAt(src, L - 1, srcPitch), LineAt(src, L, srcPitch), LineAt(src, L + 1, srcPitch),
                              LineAt(src, L + 2, srcPitch), LineAt(dst, L, dstPitch), LineAt(dst, L + 1, dstPitch), n,
                              LineAt(src, ahead, srcPitch), LineAt(src, ahead + (ahead + 1 < height ? 1 : 0), srcPitch));
    }
    // The line after the last pair has no line below it and is copied; so is the last
    // line of an odd height.
    sse2::CopyRow<kStream>(LineAt(src, 2 * pairs + 1, srcPitch), LineAt(dst, 2 * pairs + 1, dstPitch), n);
    if (height & 1) sse2::CopyRow<kStream>(LineAt(src, height - 1, srcPitch), LineAt(dst, height - 1, dstPitch), n);
}

}  // namespace

void BlendKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                      int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    sse2::WithDestinationStores(dst, dstPitch, n, height, [&](auto kind) {
        Blend<decltype(kind)::kStream>(src, dst, n, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
