// SPDX-License-Identifier: MIT
// The 16-byte packing steps of the planar mode, shared by the SSE3 packing and the wider
// levels' rows: runs of 16, 8 and 4 pixel pairs interleaved from a row of Y, a row of U
// and the V samples in a vector, with byte unpacks (U with V, then Y with both). Stores
// are streamed (kStream, the line 16-byte aligned) or plain unaligned ones. For files
// built for SSE3 or above; internal linkage, as in byte_vectors.h.
#ifndef VP_KERNELS_X86_PACK_PLANAR_FRAME_SSE3_H
#define VP_KERNELS_X86_PACK_PLANAR_FRAME_SSE3_H

#include <cstdint>

#include "kernels/planar/planar_plan.h"
#include "kernels/x86/byte_vectors.h"

namespace vp {
namespace x86 {
namespace pack {
namespace {

// 16 pixel pairs (64 bytes) from 32 Y, 16 U and the 16 V samples in v.
template <bool kStream>
inline void Pack16(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    const __m128i uRow = Xmm::Load(u);
    const __m128i uv0 = _mm_unpacklo_epi8(uRow, v);
    const __m128i uv1 = _mm_unpackhi_epi8(uRow, v);
    const __m128i y0 = Xmm::Load(y), y1 = Xmm::Load(y + 16);
    Put<Xmm, kStream>(d, _mm_unpacklo_epi8(y0, uv0));
    Put<Xmm, kStream>(d + 16, _mm_unpackhi_epi8(y0, uv0));
    Put<Xmm, kStream>(d + 32, _mm_unpacklo_epi8(y1, uv1));
    Put<Xmm, kStream>(d + 48, _mm_unpackhi_epi8(y1, uv1));
}

// 8 pixel pairs (32 bytes) from 16 Y, 8 U and the low 8 V samples in v.
template <bool kStream>
inline void Pack8(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    const __m128i uv = _mm_unpacklo_epi8(Xmm8::Load(u), v);
    const __m128i y0 = Xmm::Load(y);
    Put<Xmm, kStream>(d, _mm_unpacklo_epi8(y0, uv));
    Put<Xmm, kStream>(d + 16, _mm_unpackhi_epi8(y0, uv));
}

// 4 pixel pairs (16 bytes) from 8 Y, 4 U and the low 4 V samples in v.
template <bool kStream>
inline void Pack4(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    Put<Xmm, kStream>(d, _mm_unpacklo_epi8(Xmm8::Load(y), _mm_unpacklo_epi8(Xmm4::Load(u), v)));
}

// Four edge pixel pairs of a line pair at chroma column c: the even line keeps its own V,
// the odd line gets the plain average of the V rows above and below.
template <bool kStream>
inline void PackEdgePair(const PackLinePair& p, int64_t c) {
    const __m128i above = Xmm4::Load(p.vAbove + c);
    Pack4<kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, above);
    Pack4<kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c, _mm_avg_epu8(above, Xmm4::Load(p.vBelow + c)));
}

}  // namespace
}  // namespace pack
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_PACK_PLANAR_FRAME_SSE3_H
