// Unsigned byte vectors of the SIMD kernels, one form per width, so that one kernel body
// serves several widths: Xmm8 (8 lanes in the low half of an XMM register) and Xmm (16),
// present in every file (built for SSE2 alone, their selects and signed extremes are
// made of SSE2 operations), Ymm (32) in files built for AVX2, and Zmm (64) in files built
// for AVX-512 F and BW.
//
// Internal linkage, as in sse2.h: the AVX-512 build of a form never reaches code that
// runs on a processor with AVX2 alone.
#ifndef VP_KERNELS_X86_BYTE_VECTORS_H
#define VP_KERNELS_X86_BYTE_VECTORS_H

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace vp {
namespace x86 {
namespace {

// Operations every form provides (V a vector, M a lane mask): Load, Store (unaligned),
// Avg, AddSat, SubSat, AbsDiff, MaxU, MinU (unsigned bytes), MaxS, MinS, Sub, Add (signed
// or wrapping bytes), HalfDown (each byte >> 1), Set1, Zero; Key and Less for strict
// unsigned comparisons (Less(Key(a), Key(b)) is a < b per byte), Select(mask, a, b).

struct Xmm {
    using V = __m128i;
    using M = __m128i;
    static constexpr int kLanes = 16;
    static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V Avg(V a, V b) { return _mm_avg_epu8(a, b); }
    static V AddSat(V a, V b) { return _mm_adds_epu8(a, b); }
    static V SubSat(V a, V b) { return _mm_subs_epu8(a, b); }
    static V AbsDiff(V a, V b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
    static V MaxU(V a, V b) { return _mm_max_epu8(a, b); }
    static V MinU(V a, V b) { return _mm_min_epu8(a, b); }
#if defined(__AVX2__)
    static V MaxS(V a, V b) { return _mm_max_epi8(a, b); }
    static V MinS(V a, V b) { return _mm_min_epi8(a, b); }
#else
    static V MaxS(V a, V b) { return Select(_mm_cmpgt_epi8(a, b), a, b); }
    static V MinS(V a, V b) { return Select(_mm_cmpgt_epi8(a, b), b, a); }
#endif
    static V Sub(V a, V b) { return _mm_sub_epi8(a, b); }
    static V Add(V a, V b) { return _mm_add_epi8(a, b); }
    // A 16-bit shift, with the bit that crosses from the next byte cleared.
    static V HalfDown(V v) { return _mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi8(0x7F)); }
    static V Set1(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static V Zero() { return _mm_setzero_si128(); }
    // Only signed bytes compare: the sign bit flipped orders unsigned values the same way.
    static V Key(V v) { return _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))); }
    static M Less(V a, V b) { return _mm_cmpgt_epi8(b, a); }
#if defined(__AVX2__)
    static V Select(M mask, V a, V b) { return _mm_blendv_epi8(b, a, mask); }
#else
    static V Select(M mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
#endif
};

// 8 lanes: the arithmetic of Xmm on 8-byte loads, the result in the low 8 bytes.
struct Xmm8 : Xmm {
    static constexpr int kLanes = 8;
    static __m128i Load(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
};

#if defined(__AVX2__)
struct Ymm {
    using V = __m256i;
    using M = __m256i;
    static constexpr int kLanes = 32;
    static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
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
inline void FetchAhead(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

}  // namespace
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_BYTE_VECTORS_H
