// AVX2 helpers shared by the AVX2 kernels, for files built for that level: 32-byte loads
// and stores (streamed ones as two 16-byte halves, so that a destination aligned to 16
// only is streamed too), and the rows of whole lines in 32-byte units, then one 16-byte
// unit and single bytes, so that no access leaves a row's n bytes. The choice between
// streamed and plain stores is sse2.h's. Internal linkage, as in sse2.h.
#ifndef VP_KERNELS_X86_AVX2_H
#define VP_KERNELS_X86_AVX2_H

#include <immintrin.h>

#include <cstdint>

#include "common/byte_ops.h"
#include "kernels/x86/sse2.h"

namespace vp {
namespace avx2 {
namespace {

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

template <bool kStream>
inline void Store(uint8_t* p, __m256i v) {
    if (kStream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
}
template <bool kStream>
inline void Store(uint8_t* p, __m128i v) {
    sse2::StoreUnit<kStream>(p, v);
}

// Over a row of n bytes: f(x, __m256i()) for every whole 32-byte unit, f(x, __m128i())
// for a 16-byte unit after them, f1(x) for each byte left. f is generic over the vector
// type, so that one body serves both widths.
template <typename F, typename F1>
inline void ForRow(int64_t n, F&& f, F1&& f1) {
    int64_t x = 0;
    for (; x + 32 <= n; x += 32) f(x, __m256i());
    if (x + 16 <= n) {
        f(x, __m128i());
        x += 16;
    }
    for (; x < n; ++x) f1(x);
}

// Loads of the width of `like` (an __m256i or an __m128i).
inline __m256i LoadAs(const uint8_t* p, __m256i) { return Load(p); }
inline __m128i LoadAs(const uint8_t* p, __m128i) { return sse2::Load(p); }
inline __m256i Avg(__m256i a, __m256i b) { return _mm256_avg_epu8(a, b); }
inline __m128i Avg(__m128i a, __m128i b) { return _mm_avg_epu8(a, b); }

// d[0..n) = s[0..n). In place (s == d) it stores what it loaded.
template <bool kStream>
inline void CopyRow(const uint8_t* s, uint8_t* d, int64_t n) {
    int64_t x = 0;
    for (; x + 128 <= n; x += 128) {
        const __m256i v0 = Load(s + x), v1 = Load(s + x + 32), v2 = Load(s + x + 64), v3 = Load(s + x + 96);
        Store<kStream>(d + x, v0);
        Store<kStream>(d + x + 32, v1);
        Store<kStream>(d + x + 64, v2);
        Store<kStream>(d + x + 96, v3);
    }
    ForRow(
        n - x, [&](int64_t i, auto like) { Store<kStream>(d + x + i, LoadAs(s + x + i, like)); },
        [&](int64_t i) { d[x + i] = s[x + i]; });
}

// d[0..n) = avg(a, b) byte by byte; d may not alias a or b.
template <bool kStream>
inline void AverageRow(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t n) {
    ForRow(
        n, [&](int64_t x, auto like) { Store<kStream>(d + x, Avg(LoadAs(a + x, like), LoadAs(b + x, like))); },
        [&](int64_t x) { d[x] = vp::Avg(a[x], b[x]); });
}

// The whole-line rows of the frame plans, with the destination stores of kStream.
template <bool kStream>
using LineRows = sse2::LineRowsOf<CopyRow<kStream>, AverageRow<kStream>>;

}  // namespace
}  // namespace avx2
}  // namespace vp

#endif  // VP_KERNELS_X86_AVX2_H
