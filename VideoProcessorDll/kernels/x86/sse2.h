// SSE2 helpers shared by every SIMD kernel: 16-byte loads and stores, the choice between
// streamed and plain destination stores, byte arithmetic the instruction set lacks, and
// the rows of whole lines (copy, average) in 16-byte units with the bytes after the last
// whole unit through the same per-byte rule.
//
// Everything here has internal linkage (an unnamed namespace): a file built for a higher
// level that includes this header compiles its own copies, so the linker can never hand
// that level's code to a kernel of a lower one.
#ifndef VP_KERNELS_X86_SSE2_H
#define VP_KERNELS_X86_SSE2_H

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "common/byte_ops.h"

namespace vp {
namespace sse2 {
namespace {

constexpr int64_t kUnitBytes = 16;
// Frames at least this large are written with streaming stores, which skip reading the
// destination's cache lines before overwriting them; a frame this size would leave the
// cache before the host reads it anyway.
constexpr int64_t kStreamingMinBytes = 512 * 1024;

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i LoadAligned(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
// The low 8 or 4 bytes of a vector from memory, the rest zero.
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreAligned(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline void Store4(uint8_t* p, __m128i v) {
    const int32_t low = _mm_cvtsi128_si32(v);
    std::memcpy(p, &low, sizeof low);
}

// Store of a 16-byte unit: streamed (p 16-byte aligned) or plain unaligned.
template <bool kStream>
inline void StoreUnit(uint8_t* p, __m128i v) {
    if (kStream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
}

inline void Prefetch(const uint8_t* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }

// |a - b| byte by byte.
inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
// Bytes moved into the order of signed bytes: a < b (unsigned) becomes a signed compare.
inline __m128i FlipSign(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))); }
// mask ? a : b, byte by byte (mask bytes are 0x00 or 0xFF).
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// True when a destination of `height` lines of n bytes should be streamed: large enough,
// and every line starting 16-byte aligned (base and pitch multiples of 16).
inline bool UseStreamingStores(const uint8_t* dst, int dstPitch, int64_t n, int height) {
    return n > 0 && height > 0 && n * height >= kStreamingMinBytes && (reinterpret_cast<uintptr_t>(dst) & 15) == 0 &&
           (dstPitch & 15) == 0;
}

// The store kind as a type, so that one body serves both instantiations of a kernel.
template <bool kValue>
struct StoreKind {
    static constexpr bool kStream = kValue;
};

// Runs body(StoreKind<stream>()).
template <typename Body>
inline void WithStoreKind(bool stream, Body&& body) {
    if (stream) {
        body(StoreKind<true>());
    } else {
        body(StoreKind<false>());
    }
}

// Runs body with the store kind of a destination of `height` lines of n bytes
// (UseStreamingStores); after streamed stores a fence orders them before whatever the
// caller does next.
template <typename Body>
inline void WithDestinationStores(const uint8_t* dst, int dstPitch, int64_t n, int height, Body&& body) {
    const bool stream = UseStreamingStores(dst, dstPitch, n, height);
    WithStoreKind(stream, body);
    if (stream) _mm_sfence();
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
inline void AverageRow(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t n) {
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

// The whole-line rows of the frame plans (Copy, Average) from a level's row functions.
template <void (*kCopy)(const uint8_t*, uint8_t*, int64_t),
          void (*kAverage)(const uint8_t*, const uint8_t*, uint8_t*, int64_t)>
struct LineRowsOf {
    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) { kCopy(s, d, n); }
    static void Average(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t n) { kAverage(a, b, d, n); }
};

// The whole-line rows with the destination stores of kStream.
template <bool kStream>
using LineRows = LineRowsOf<CopyRow<kStream>, AverageRow<kStream>>;

}  // namespace
}  // namespace sse2
}  // namespace vp

#endif  // VP_KERNELS_X86_SSE2_H
