// AVX2 row helpers of the intra kernels and the frame copies: 32-byte units with unaligned
// loads and stores, then one 16-byte unit and single bytes for the rest of the row, so no
// access leaves the row's n bytes. Include from AVX2 files only (names ending in
// _avx2.cpp): every function here is compiled for AVX2.
#ifndef VP_KERNELS_X86_ROWS_AVX2_H
#define VP_KERNELS_X86_ROWS_AVX2_H

#include <immintrin.h>

#include <cstdint>

#include "common/byte_ops.h"

namespace vp {
namespace avx2 {

// Frames at least this large are written with streaming stores, which skip reading the
// destination's cache lines before overwriting them; a frame this size would leave the
// cache before the host reads it anyway.
constexpr int64_t kStreamingMinBytes = 512 * 1024;

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Store of 32 bytes: streamed (p 16-byte aligned, as two 16-byte halves, so that a
// destination aligned to 16 only is streamed too) or a plain unaligned store.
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
inline void Store16(uint8_t* p, __m128i v) {
    if (kStream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
}

inline void FetchAhead(const uint8_t* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }

// True when a destination of `height` lines of n bytes should be streamed: large enough,
// and every line starting 16-byte aligned (base and pitch multiples of 16).
inline bool UseStreamingStores(const uint8_t* dst, int dstPitch, int64_t n, int height) {
    return n * height >= kStreamingMinBytes && (reinterpret_cast<uintptr_t>(dst) & 15) == 0 && (dstPitch & 15) == 0;
}

template <bool kValue>
struct StoreKind {
    static constexpr bool kStream = kValue;
};

// Runs body(StoreKind<true>()) and then a fence when the destination is streamed
// (UseStreamingStores), body(StoreKind<false>()) otherwise.
template <typename Body>
inline void WithDestinationStores(const uint8_t* dst, int dstPitch, int64_t n, int height, Body&& body) {
    if (UseStreamingStores(dst, dstPitch, n, height)) {
        body(StoreKind<true>());
        _mm_sfence();
    } else {
        body(StoreKind<false>());
    }
}

// Applies unit(x, 32-byte loads...) over a row: f32(x) for every whole 32-byte unit, f16(x)
// for a 16-byte unit after them, f1(x) for each byte left.
template <typename F32, typename F16, typename F1>
inline void ForRow(int64_t n, F32&& f32, F16&& f16, F1&& f1) {
    int64_t x = 0;
    for (; x + 32 <= n; x += 32) f32(x);
    if (x + 16 <= n) {
        f16(x);
        x += 16;
    }
    for (; x < n; ++x) f1(x);
}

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
        n - x, [&](int64_t i) { Store<kStream>(d + x + i, Load(s + x + i)); },
        [&](int64_t i) { Store16<kStream>(d + x + i, Load16(s + x + i)); }, [&](int64_t i) { d[x + i] = s[x + i]; });
}

}  // namespace avx2
}  // namespace vp

#endif  // VP_KERNELS_X86_ROWS_AVX2_H
