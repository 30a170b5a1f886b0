// AVX2 LineInterpolateKernel: two line pairs per pass. One pass reads even lines 2k, 2k + 2
// and 2k + 4 once and writes lines 2k .. 2k + 3: the even lines copied, each odd line the
// byte-wise rounded average of the even lines around it. The kernel reads every other
// source line, a stride the hardware prefetchers do not follow, so each pass fetches the
// even lines of the next pass ahead; a large aligned destination is streamed.
#include "common/byte_ops.h"
#include "common/frame_size.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/x86/rows_avx2.h"

namespace vp {
namespace {

// Lines 2k .. 2k + 3 from even lines e0 = S(2k), e1 = S(2k + 2), e2 = S(2k + 4); a0 and a1
// are fetched ahead, one cache line per 64 bytes. In place, every store writes either the
// byte it loaded (even lines) or an odd line, which is never read.
template <bool kStream>
void TwoPairs(const uint8_t* e0, const uint8_t* e1, const uint8_t* e2, uint8_t* d0, uint8_t* d1, uint8_t* d2,
              uint8_t* d3, int64_t n, const uint8_t* a0, const uint8_t* a1) {
    int64_t x = 0;
    for (; x + 64 <= n; x += 64) {
        avx2::FetchAhead(a0 + x);
        avx2::FetchAhead(a1 + x);
        for (int64_t h = x; h < x + 64; h += 32) {
            const __m256i v0 = avx2::Load(e0 + h), v1 = avx2::Load(e1 + h), v2 = avx2::Load(e2 + h);
            avx2::Store<kStream>(d0 + h, v0);
            avx2::Store<kStream>(d1 + h, _mm256_avg_epu8(v0, v1));
            avx2::Store<kStream>(d2 + h, v1);
            avx2::Store<kStream>(d3 + h, _mm256_avg_epu8(v1, v2));
        }
    }
    avx2::ForRow(
        n - x,
        [&](int64_t i) {
            const int64_t h = x + i;
            const __m256i v0 = avx2::Load(e0 + h), v1 = avx2::Load(e1 + h), v2 = avx2::Load(e2 + h);
            avx2::Store<kStream>(d0 + h, v0);
            avx2::Store<kStream>(d1 + h, _mm256_avg_epu8(v0, v1));
            avx2::Store<kStream>(d2 + h, v1);
            avx2::Store<kStream>(d3 + h, _mm256_avg_epu8(v1, v2));
        },
        [&](int64_t i) {
            const int64_t h = x + i;
            const __m128i v0 = avx2::Load16(e0 + h), v1 = avx2::Load16(e1 + h), v2 = avx2::Load16(e2 + h);
            avx2::Store16<kStream>(d0 + h, v0);
            avx2::Store16<kStream>(d1 + h, _mm_avg_epu8(v0, v1));
            avx2::Store16<kStream>(d2 + h, v1);
            avx2::Store16<kStream>(d3 + h, _mm_avg_epu8(v1, v2));
        },
        [&](int64_t i) {
            const int64_t h = x + i;
            const uint8_t v0 = e0[h], v1 = e1[h], v2 = e2[h];
            d0[h] = v0;
            d1[h] = Avg(v0, v1);
            d2[h] = v1;
            d3[h] = Avg(v1, v2);
        });
}

// Lines 2k and 2k + 1 from e0 = S(2k) and e1 = S(2k + 2).
template <bool kStream>
void OnePair(const uint8_t* e0, const uint8_t* e1, uint8_t* d0, uint8_t* d1, int64_t n) {
    avx2::ForRow(
        n,
        [&](int64_t x) {
            const __m256i v0 = avx2::Load(e0 + x), v1 = avx2::Load(e1 + x);
            avx2::Store<kStream>(d0 + x, v0);
            avx2::Store<kStream>(d1 + x, _mm256_avg_epu8(v0, v1));
        },
        [&](int64_t x) {
            const __m128i v0 = avx2::Load16(e0 + x), v1 = avx2::Load16(e1 + x);
            avx2::Store16<kStream>(d0 + x, v0);
            avx2::Store16<kStream>(d1 + x, _mm_avg_epu8(v0, v1));
        },
        [&](int64_t x) {
            d1[x] = Avg(e0[x], e1[x]);
            d0[x] = e0[x];
        });
}

template <bool kStream>
void Interpolate(const uint8_t* src, uint8_t* dst, int64_t n, int height, int srcPitch, int dstPitch) {
    const auto S = [&](int r) { return LineAt(src, r, srcPitch); };
    const auto D = [&](int r) { return LineAt(dst, r, dstPitch); };
    const int pairs = height / 2;
    int k = 0;
    // Pairs k and k + 1 both have an even line below them while k + 1 <= pairs - 2.
    for (; k + 2 < pairs; k += 2) {
        const int r = 2 * k;
        // The next pass reads even lines r + 6 and r + 8; near the end the last line
        // stands in, so no address outside the frame is formed.
        const int ahead0 = r + 6 < height ? r + 6 : height - 1;
        const int ahead1 = r + 8 < height ? r + 8 : height - 1;
        TwoPairs<kStream>(S(r), S(r + 2), S(r + 4), D(r), D(r + 1), D(r + 2), D(r + 3), n, S(ahead0), S(ahead1));
    }
    if (k + 1 < pairs) {
        OnePair<kStream>(S(2 * k), S(2 * k + 2), D(2 * k), D(2 * k + 1), n);
        ++k;
    }
    // The last odd line has no even line below it: the last pair is woven.
    if (pairs >= 1) {
        avx2::CopyRow<kStream>(S(2 * pairs - 2), D(2 * pairs - 2), n);
        avx2::CopyRow<kStream>(S(2 * pairs - 1), D(2 * pairs - 1), n);
    }
    if (height & 1) avx2::CopyRow<kStream>(S(height - 1), D(height - 1), n);
}

}  // namespace

void LineInterpolateKernel_Avx2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                                int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    avx2::WithDestinationStores(dst, dstPitch, n, height, [&](auto kind) {
        Interpolate<decltype(kind)::kStream>(src, dst, n, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
