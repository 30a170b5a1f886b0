// SSE2 row helpers shared by the intra kernels: whole 16-byte units with unaligned loads
// and stores, the bytes after the last whole unit through the same per-byte rule.
#ifndef VP_KERNELS_INTRA_ROWS_SSE2_H
#define VP_KERNELS_INTRA_ROWS_SSE2_H

#include <emmintrin.h>

#include <cstdint>

#include "common/byte_ops.h"

namespace vp {
namespace sse2 {

constexpr int64_t kUnitBytes = 16;
// Frames at least this large are written with streaming stores, which skip reading the
// destination's cache lines before overwriting them; a frame this size would leave the
// cache before the host reads it anyway.
constexpr int64_t kStreamingMinBytes = 512 * 1024;

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Store of a 16-byte unit: streamed (p 16-byte aligned) or plain unaligned.
template <bool kStream>
inline void StoreUnit(uint8_t* p, __m128i v) {
    if (kStream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
}

// True when a destination of `height` lines of n bytes should be streamed: large enough,
// and every line starting 16-byte aligned (base and pitch multiples of 16).
inline bool UseStreamingStores(const uint8_t* dst, int dstPitch, int64_t n, int height) {
    return n * height >= kStreamingMinBytes && (reinterpret_cast<uintptr_t>(dst) & 15) == 0 && (dstPitch & 15) == 0;
}

// Orders streamed stores before whatever the caller does next.
inline void FinishStreaming(bool streamed) {
    if (streamed) _mm_sfence();
}

// The store kind as a type, so that one body serves both instantiations of a kernel.
template <bool kValue>
struct StoreKind {
    static constexpr bool kStream = kValue;
};

// Runs body(StoreKind<true>()) and then a fence when a destination of `height` lines of
// n bytes is streamed (UseStreamingStores), body(StoreKind<false>()) otherwise.
template <typename Body>
inline void WithDestinationStores(const uint8_t* dst, int dstPitch, int64_t n, int height, Body&& body) {
    if (UseStreamingStores(dst, dstPitch, n, height)) {
        body(StoreKind<true>());
        _mm_sfence();
    } else {
        body(StoreKind<false>());
    }
}

// d[0..n) = s[0..n). In place (s == d) it stores what it loaded.
template <bool kStream = false>
inline void CopyRow(const uint8_t* s, uint8_t* d, int64_t n) {
    int64_t x = 0;
    for (; x + 4 * kUnitBytes <= n; x += 4 * kUnitBytes) {
        const __m128i v0 = Load(s + x), v1 = Load(s + x + 16), v2 = Load(s + x + 32), v3 = Load(s + x + 48);
        StoreUnit<kStream>(d + x, v0);
        StoreUnit<kStream>(d + x + 16, v1);
        StoreUnit<kStream>(d + x + 32, v2);
        StoreUnit<kStream>(d + x + 48, v3);
    }
    for (; x + kUnitBytes <= n; x += kUnitBytes) StoreUnit<kStream>(d + x, Load(s + x));
    for (; x < n; ++x) d[x] = s[x];
}

// d[0..n) = avg(a, b) byte by byte; d may not alias a or b.
template <bool kStream = false>
inline void AvgRow(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t n) {
    int64_t x = 0;
    for (; x + 2 * kUnitBytes <= n; x += 2 * kUnitBytes) {
        const __m128i v0 = _mm_avg_epu8(Load(a + x), Load(b + x));
        const __m128i v1 = _mm_avg_epu8(Load(a + x + 16), Load(b + x + 16));
        StoreUnit<kStream>(d + x, v0);
        StoreUnit<kStream>(d + x + 16, v1);
    }
    for (; x + kUnitBytes <= n; x += kUnitBytes) StoreUnit<kStream>(d + x, _mm_avg_epu8(Load(a + x), Load(b + x)));
    for (; x < n; ++x) d[x] = Avg(a[x], b[x]);
}

}  // namespace sse2
}  // namespace vp

#endif  // VP_KERNELS_INTRA_ROWS_SSE2_H
