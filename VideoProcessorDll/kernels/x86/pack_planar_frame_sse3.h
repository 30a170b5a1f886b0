// SPDX-License-Identifier: MIT
// The 16-byte packing steps of the planar mode, shared by the SSE3 packing and the wider
// levels' rows: runs of 16, 8 and 4 pixel pairs interleaved from a row of Y, a row of U
// and the V samples in a vector, with byte unpacks (U with V, then Y with both, in the
// order of the packing kPacking: pixel_bytes.h). Stores are streamed (kStream, the line
// 16-byte aligned) or plain unaligned ones. For files built for SSE3 or above; internal
// linkage, as in byte_vectors.h.
#ifndef VP_KERNELS_X86_PACK_PLANAR_FRAME_SSE3_H
#define VP_KERNELS_X86_PACK_PLANAR_FRAME_SSE3_H

#include <cstdint>

#include "kernels/planar/planar_plan.h"
#include "kernels/x86/byte_vectors.h"
#include "kernels/x86/pixel_bytes.h"

namespace vp {
namespace x86 {
namespace pack {
namespace {

// 16 pixel pairs (64 bytes) from 32 Y, 16 U and the 16 V samples in v.
template <Packing kPacking, bool kStream>
inline void Pack16(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    const __m128i uRow = Xmm::Load(u);
    const __m128i uv0 = _mm_unpacklo_epi8(uRow, v);
    const __m128i uv1 = _mm_unpackhi_epi8(uRow, v);
    const __m128i y0 = Xmm::Load(y), y1 = Xmm::Load(y + 16);
    using P = PixelBytes<kPacking>;
    Put<Xmm, kStream>(d, P::Low(y0, uv0));
    Put<Xmm, kStream>(d + 16, P::High(y0, uv0));
    Put<Xmm, kStream>(d + 32, P::Low(y1, uv1));
    Put<Xmm, kStream>(d + 48, P::High(y1, uv1));
}

// 8 pixel pairs (32 bytes) from 16 Y, 8 U and the low 8 V samples in v.
template <Packing kPacking, bool kStream>
inline void Pack8(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    const __m128i uv = _mm_unpacklo_epi8(Xmm8::Load(u), v);
    const __m128i y0 = Xmm::Load(y);
    Put<Xmm, kStream>(d, PixelBytes<kPacking>::Low(y0, uv));
    Put<Xmm, kStream>(d + 16, PixelBytes<kPacking>::High(y0, uv));
}

// 4 pixel pairs (16 bytes) from 8 Y, 4 U and the low 4 V samples in v.
template <Packing kPacking, bool kStream>
inline void Pack4(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    Put<Xmm, kStream>(d, PixelBytes<kPacking>::Low(Xmm8::Load(y), _mm_unpacklo_epi8(Xmm4::Load(u), v)));
}

// Four edge pixel pairs of a line pair at chroma column c: the even line keeps its own V,
// the odd line gets the plain average of the V rows above and below.
template <Packing kPacking, bool kStream>
inline void PackEdgePair(const PackLinePair& p, int64_t c) {
    const __m128i above = Xmm4::Load(p.vAbove + c);
    Pack4<kPacking, kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, above);
    Pack4<kPacking, kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c,
                             _mm_avg_epu8(above, Xmm4::Load(p.vBelow + c)));
}

// Pixel pairs from..count-1 of one packed line, one by one: the pairs after the last
// whole run of 4 in PackPlanarLine.
template <Packing kPacking>
inline void PackPairs(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int64_t from,
                      int64_t count) {
    using B = PairBytes<kPacking>;
    for (int64_t c = from; c < count; ++c) {
        line[4 * c + B::kY0] = y[2 * c];
        line[4 * c + B::kU] = u[c];
        line[4 * c + B::kY1] = y[2 * c + 1];
        line[4 * c + B::kV] = v[c];
    }
}

}  // namespace
}  // namespace pack
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_PACK_PLANAR_FRAME_SSE3_H
