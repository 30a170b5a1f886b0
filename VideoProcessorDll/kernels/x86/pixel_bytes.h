// SPDX-License-Identifier: MIT
// Luma and chroma of packed 4:2:2 bytes in a vector, in the byte order of a packing
// (kernels/packing.h): each pixel's luma or chroma byte taken into the low byte of its
// 16-bit word (zero above it), and packed bytes interleaved back from a vector of luma
// and one of chroma bytes. The kernels that tell luma from chroma by place take these, so
// that one row body serves both packings. Internal linkage, as in byte_vectors.h.
#ifndef VP_KERNELS_X86_PIXEL_BYTES_H
#define VP_KERNELS_X86_PIXEL_BYTES_H

#include <immintrin.h>

#include "kernels/packing.h"

namespace vp {
namespace x86 {
namespace {

template <Packing kPacking>
struct PixelBytes {
    static constexpr bool kLumaFirst = PairBytes<kPacking>::kLumaFirst;

    static __m128i Luma(__m128i v) {
        return kLumaFirst ? _mm_and_si128(v, _mm_set1_epi16(0x00FF)) : _mm_srli_epi16(v, 8);
    }
    static __m128i Chroma(__m128i v) {
        return kLumaFirst ? _mm_srli_epi16(v, 8) : _mm_and_si128(v, _mm_set1_epi16(0x00FF));
    }
    // The packed bytes of the pixels in the low (high) half of luma bytes y and chroma
    // bytes c, one chroma byte per pixel.
    static __m128i Low(__m128i y, __m128i c) {
        return kLumaFirst ? _mm_unpacklo_epi8(y, c) : _mm_unpacklo_epi8(c, y);
    }
    static __m128i High(__m128i y, __m128i c) {
        return kLumaFirst ? _mm_unpackhi_epi8(y, c) : _mm_unpackhi_epi8(c, y);
    }

#if defined(__AVX2__)
    static __m256i Luma(__m256i v) {
        return kLumaFirst ? _mm256_and_si256(v, _mm256_set1_epi16(0x00FF)) : _mm256_srli_epi16(v, 8);
    }
    static __m256i Chroma(__m256i v) {
        return kLumaFirst ? _mm256_srli_epi16(v, 8) : _mm256_and_si256(v, _mm256_set1_epi16(0x00FF));
    }
#endif
};

}  // namespace
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_PIXEL_BYTES_H
