// SPDX-License-Identifier: MIT
// The vector vocabulary of every x86 kernel: unsigned byte vectors, one form per width,
// so that one row body serves several levels and widths; the row walker that hands a row
// to the forms widest first and its last bytes to a scalar step; the choice between
// streamed and plain destination stores; one prefetch; and the whole-line rows (copy,
// average) the frame plans call.
//
// Forms (each a type with static functions over its vector type V):
//   Xmm   16 lanes, SSE2 (present in every x86 file);
//   Xmm8  8 lanes in the low half of an XMM register, Xmm4 4 lanes in its low 32 bits:
//         the arithmetic of Xmm on narrower loads and stores;
//   Ymm   32 lanes, in files built for AVX2;
//   Ymm16 one 16-byte unit held in both halves of a YMM register, stored from its low
//         half: a row's last unit through the arithmetic of Ymm;
//   Zmm   64 lanes, in files built for AVX-512 F and BW.
// Each provides Load, Store (unaligned), Stream (16-byte aligned, skips the cache), Avg,
// AddSat, SubSat, AbsDiff, MaxU, MinU (unsigned bytes), Sub, Add (wrapping bytes), HalfDown
// (each byte >> 1), Set1, Zero; Key and Less for strict unsigned comparisons (Less(Key(a),
// Key(b)) is a < b per byte), Select(mask, a, b), MaxS and MinS (signed bytes; below
// SSE4.1 made of a compare and and-or selects). Xmm has LoadAligned and StoreAligned too.
//
// Use: a level's file includes this header and the family's plan, writes its rows as
// templates over forms where the arithmetic is the same at every width, and walks a row
// with ForRow<Forms...>(n, step, tail) (step(x, Form()) on whole vectors only, tail(x) on
// each byte after them). Files are named <kernel>_<level>.cpp (see levels.h).
//
// Everything here has internal linkage (an unnamed namespace): a file built for a higher
// level compiles its own copies, so the linker can never hand that level's code to a
// kernel of a lower one.
#ifndef VP_KERNELS_X86_BYTE_VECTORS_H
#define VP_KERNELS_X86_BYTE_VECTORS_H

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "common/byte_ops.h"

namespace vp {
namespace x86 {
namespace {

struct Xmm {
    using V = __m128i;
    using M = __m128i;
    static constexpr int kLanes = 16;
    static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static V LoadAligned(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static void StoreAligned(uint8_t* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static void Stream(uint8_t* p, V v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
    static V Avg(V a, V b) { return _mm_avg_epu8(a, b); }
    static V AddSat(V a, V b) { return _mm_adds_epu8(a, b); }
    static V SubSat(V a, V b) { return _mm_subs_epu8(a, b); }
    static V AbsDiff(V a, V b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
    static V MaxU(V a, V b) { return _mm_max_epu8(a, b); }
    static V MinU(V a, V b) { return _mm_min_epu8(a, b); }
    static V Sub(V a, V b) { return _mm_sub_epi8(a, b); }
    static V Add(V a, V b) { return _mm_add_epi8(a, b); }
    // A 16-bit shift, with the bit that crosses from the next byte cleared.
    static V HalfDown(V v) { return _mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi8(0x7F)); }
    static V Set1(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static V Zero() { return _mm_setzero_si128(); }
    // Only signed bytes compare: the sign bit flipped orders unsigned values the same way.
    static V Key(V v) { return _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))); }
    static M Less(V a, V b) { return _mm_cmpgt_epi8(b, a); }
#if defined(__SSE4_1__)
    static V MaxS(V a, V b) { return _mm_max_epi8(a, b); }
    static V MinS(V a, V b) { return _mm_min_epi8(a, b); }
    static V Select(M mask, V a, V b) { return _mm_blendv_epi8(b, a, mask); }
#else
    // Without SSE4.1: selects from and-or (mask bytes are 0x00 or 0xFF), and the signed
    // extremes from a compare and a select.
    static V Select(M mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static V MaxS(V a, V b) { return Select(_mm_cmpgt_epi8(a, b), a, b); }
    static V MinS(V a, V b) { return Select(_mm_cmpgt_epi8(a, b), b, a); }
#endif
};

// The low 8 or 4 bytes of a vector from memory (the rest zero), and back.
struct Xmm8 : Xmm {
    static constexpr int kLanes = 8;
    static V Load(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static void Stream(uint8_t* p, V v) = delete;
};

struct Xmm4 : Xmm {
    static constexpr int kLanes = 4;
    static V Load(const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return _mm_cvtsi32_si128(v);
    }
    static void Store(uint8_t* p, V v) {
        const int32_t low = _mm_cvtsi128_si32(v);
        std::memcpy(p, &low, sizeof low);
    }
    static void Stream(uint8_t* p, V v) = delete;
};

#if defined(__AVX2__)
struct Ymm {
    using V = __m256i;
    using M = __m256i;
    static constexpr int kLanes = 32;
    static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // As two 16-byte halves, so that a destination aligned to 16 only is streamed too.
    static void Stream(uint8_t* p, V v) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
    }
    static V Avg(V a, V b) { return _mm256_avg_epu8(a, b); }
    static V AddSat(V a, V b) { return _mm256_adds_epu8(a, b); }
    static V SubSat(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V AbsDiff(V a, V b) { return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a)); }
    static V MaxU(V a, V b) { return _mm256_max_epu8(a, b); }
    static V MinU(V a, V b) { return _mm256_min_epu8(a, b); }
    static V MaxS(V a, V b) { return _mm256_max_epi8(a, b); }
    static V MinS(V a, V b) { return _mm256_min_epi8(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V Add(V a, V b) { return _mm256_add_epi8(a, b); }
    static V HalfDown(V v) { return _mm256_and_si256(_mm256_srli_epi16(v, 1), _mm256_set1_epi8(0x7F)); }
    static V Set1(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static V Zero() { return _mm256_setzero_si256(); }
    static V Key(V v) { return _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80))); }
    static M Less(V a, V b) { return _mm256_cmpgt_epi8(b, a); }
    static V Select(M mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
};

struct Ymm16 : Ymm {
    static constexpr int kLanes = 16;
    static V Load(const uint8_t* p) { return _mm256_broadcastsi128_si256(Xmm::Load(p)); }
    static void Store(uint8_t* p, V v) { Xmm::Store(p, _mm256_castsi256_si128(v)); }
    static void Stream(uint8_t* p, V v) { Xmm::Stream(p, _mm256_castsi256_si128(v)); }
};
#endif  // __AVX2__

#if defined(__AVX512BW__)
struct Zmm {
    using V = __m512i;
    using M = __mmask64;
    static constexpr int kLanes = 64;
    static V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void Store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
    static V Avg(V a, V b) { return _mm512_avg_epu8(a, b); }
    static V AddSat(V a, V b) { return _mm512_adds_epu8(a, b); }
    static V SubSat(V a, V b) { return _mm512_subs_epu8(a, b); }
    static V AbsDiff(V a, V b) { return _mm512_or_si512(_mm512_subs_epu8(a, b), _mm512_subs_epu8(b, a)); }
    static V MaxU(V a, V b) { return _mm512_max_epu8(a, b); }
    static V MinU(V a, V b) { return _mm512_min_epu8(a, b); }
    static V MaxS(V a, V b) { return _mm512_max_epi8(a, b); }
    static V MinS(V a, V b) { return _mm512_min_epi8(a, b); }
    static V Sub(V a, V b) { return _mm512_sub_epi8(a, b); }
    static V Add(V a, V b) { return _mm512_add_epi8(a, b); }
    static V HalfDown(V v) { return _mm512_and_si512(_mm512_srli_epi16(v, 1), _mm512_set1_epi8(0x7F)); }
    static V Set1(int b) { return _mm512_set1_epi8(static_cast<char>(b)); }
    static V Zero() { return _mm512_setzero_si512(); }
    // AVX-512 compares unsigned bytes directly into a mask.
    static V Key(V v) { return v; }
    static M Less(V a, V b) { return _mm512_cmplt_epu8_mask(a, b); }
    static V Select(M mask, V a, V b) { return _mm512_mask_blend_epi8(mask, b, a); }
};
#endif  // __AVX512BW__

// Software prefetch of the cache line holding p into every cache level.
inline void Prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

// A store of form F: streamed (kStream; p 16-byte aligned) or plain unaligned.
template <class F, bool kStream>
inline void Put(uint8_t* p, typename F::V v) {
    if constexpr (kStream) {
        F::Stream(p, v);
    } else {
        F::Store(p, v);
    }
}

// The row walker: step(x, F()) at x = 0, F::kLanes, ... while a whole vector of the first
// form fits in n, then the same with each narrower form in turn (Forms: widest first);
// returns the first x left.
template <class F, class... Narrower, class Step>
inline int64_t WalkRow(int64_t x, int64_t n, Step& step) {
    for (; x + F::kLanes <= n; x += F::kLanes) step(x, F());
    if constexpr (sizeof...(Narrower) > 0) {
        return WalkRow<Narrower...>(x, n, step);
    } else {
        return x;
    }
}

// Over a row of n bytes: step(x, Form()) on whole vectors (WalkRow), then tail(x) for each
// byte left. step is generic over the form, so that one body serves every width.
template <class... Forms, class Step, class Tail>
inline void ForRow(int64_t n, Step&& step, Tail&& tail) {
    for (int64_t x = WalkRow<Forms...>(0, n, step); x < n; ++x) tail(x);
}

// Frames at least this large are written with streaming stores, which skip reading the
// destination's cache lines before overwriting them; a frame this size would leave the
// cache before the host reads it anyway.
constexpr int64_t kStreamingMinBytes = 512 * 1024;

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

// d[0..n) = s[0..n), four vectors of the widest form per step. In place (s == d) it
// stores what it loaded.
template <bool kStream, class F, class... Narrower>
inline void CopyRow(const uint8_t* s, uint8_t* d, int64_t n) {
    constexpr int64_t kStep = 4 * F::kLanes;
    int64_t x = 0;
    for (; x + kStep <= n; x += kStep) {
        const auto v0 = F::Load(s + x), v1 = F::Load(s + x + F::kLanes), v2 = F::Load(s + x + 2 * F::kLanes),
                   v3 = F::Load(s + x + 3 * F::kLanes);
        Put<F, kStream>(d + x, v0);
        Put<F, kStream>(d + x + F::kLanes, v1);
        Put<F, kStream>(d + x + 2 * F::kLanes, v2);
        Put<F, kStream>(d + x + 3 * F::kLanes, v3);
    }
    s += x;
    d += x;
    ForRow<F, Narrower...>(
        n - x,
        [&](int64_t i, auto form) {
            using G = decltype(form);
            Put<G, kStream>(d + i, G::Load(s + i));
        },
        [&](int64_t i) { d[i] = s[i]; });
}

// d[0..n) = avg(a, b) byte by byte; d may not alias a or b.
template <bool kStream, class... Forms>
inline void AverageRow(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t n) {
    ForRow<Forms...>(
        n,
        [&](int64_t x, auto form) {
            using F = decltype(form);
            Put<F, kStream>(d + x, F::Avg(F::Load(a + x), F::Load(b + x)));
        },
        [&](int64_t x) { d[x] = vp::Avg(a[x], b[x]); });
}

// The whole-line rows of the frame plans (Copy, Average) in the forms Forms, with the
// destination stores of kStream.
template <bool kStream, class... Forms>
struct LineRows {
    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) { CopyRow<kStream, Forms...>(s, d, n); }
    static void Average(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t n) {
        AverageRow<kStream, Forms...>(a, b, d, n);
    }
};

}  // namespace
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_BYTE_VECTORS_H
