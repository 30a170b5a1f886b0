// AVX2 BlendKernel: per step 32 bytes of four source lines give two blended output lines,
// avg(avg(above, below), centre). Both outputs are formed before either is stored, so in
// place each unit reads only bytes not yet rewritten by it. The lines two pairs ahead are
// fetched early; a large aligned destination is streamed.
#include "common/byte_ops.h"
#include "common/frame_size.h"
#include "kernels/intra/blend.h"
#include "kernels/x86/rows_avx2.h"

namespace vp {
namespace {

template <bool kStream>
void BlendPairRow(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3, uint8_t* d1,
                  uint8_t* d2, int64_t n, const uint8_t* ahead0, const uint8_t* ahead1) {
    avx2::ForRow(
        n,
        [&](int64_t x) {
            if ((x & 63) == 0) {
                avx2::FetchAhead(ahead0 + x);
                avx2::FetchAhead(ahead1 + x);
            }
            const __m256i a = avx2::Load(s0 + x), b = avx2::Load(s1 + x), c = avx2::Load(s2 + x),
                          e = avx2::Load(s3 + x);
            const __m256i first = _mm256_avg_epu8(_mm256_avg_epu8(a, c), b);
            const __m256i second = _mm256_avg_epu8(_mm256_avg_epu8(b, e), c);
            avx2::Store<kStream>(d1 + x, first);
            avx2::Store<kStream>(d2 + x, second);
        },
        [&](int64_t x) {
            const __m128i a = avx2::Load16(s0 + x), b = avx2::Load16(s1 + x), c = avx2::Load16(s2 + x),
                          e = avx2::Load16(s3 + x);
            const __m128i first = _mm_avg_epu8(_mm_avg_epu8(a, c), b);
            const __m128i second = _mm_avg_epu8(_mm_avg_epu8(b, e), c);
            avx2::Store16<kStream>(d1 + x, first);
            avx2::Store16<kStream>(d2 + x, second);
        },
        [&](int64_t x) {
            const uint8_t a = s0[x], b = s1[x], c = s2[x], e = s3[x];
            d1[x] = Avg(Avg(a, c), b);
            d2[x] = Avg(Avg(b, e), c);
        });
}

template <bool kStream>
void Blend(const uint8_t* src, uint8_t* dst, int64_t n, int height, int srcPitch, int dstPitch) {
    avx2::CopyRow<kStream>(src, dst, n);
    if (height == 1) return;
    const int pairs = (height - 2) / 2;
    for (int j = 0; j < pairs; ++j) {
        const int L = 2 * j + 1;
        // Past the frame's end the last line stands in, so no address outside it is formed.
        const int ahead = L + 6 < height ? L + 5 : height - 1;
        BlendPairRow<kStream>(LineAt(src, L - 1, srcPitch), LineAt(src, L, srcPitch), LineAt(src, L + 1, srcPitch),
                              LineAt(src, L + 2, srcPitch), LineAt(dst, L, dstPitch), LineAt(dst, L + 1, dstPitch), n,
                              LineAt(src, ahead, srcPitch),
                              LineAt(src, ahead + (ahead + 1 < height ? 1 : 0), srcPitch));
    }
    // The line after the last pair has no line below it and is copied; so is the last
    // line of an odd height.
    avx2::CopyRow<kStream>(LineAt(src, 2 * pairs + 1, srcPitch), LineAt(dst, 2 * pairs + 1, dstPitch), n);
    if (height & 1) avx2::CopyRow<kStream>(LineAt(src, height - 1, srcPitch), LineAt(dst, height - 1, dstPitch), n);
}

}  // namespace

void BlendKernel_Avx2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    avx2::WithDestinationStores(dst, dstPitch, n, height, [&](auto kind) {
        Blend<decltype(kind)::kStream>(src, dst, n, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
