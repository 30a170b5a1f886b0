// SPDX-License-Identifier: MIT
// SSE3 SplitPackedFrame, both packings: the split plan with rows of units of 16 pixels
// (32 packed bytes), each with two unaligned loads. Each pixel's luma and chroma bytes
// are taken into the low bytes of its word (pixel_bytes.h), and each pair of halves
// narrowed by unsigned-saturating packs, exact since every value is 0..255: 16 bytes of Y
// and 8 each of U and V per unit. The tail lines are copied in 16-byte units.
#include "kernels/planar/planar_plan.h"
#include "kernels/x86/byte_vectors.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/pixel_bytes.h"

namespace vp {
namespace {

using x86::Xmm;
using x86::Xmm8;

constexpr int kUnitPixels = 16;

// The low bytes of the words of a and b, and their high bytes, in order.
inline __m128i LowBytes(__m128i a, __m128i b, __m128i lowBytes) {
    return _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
}
inline __m128i HighBytes(__m128i a, __m128i b) { return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)); }

template <Packing kPacking>
struct SplitRows : x86::LineRows<false, Xmm> {
    using P = x86::PixelBytes<kPacking>;
    // Y of one unit of 16 pixels, and its chroma bytes U0 V0 U1 V1 ... of 8 pixel pairs.
    static __m128i UnitLuma(__m128i a, __m128i b) { return _mm_packus_epi16(P::Luma(a), P::Luma(b)); }
    static __m128i UnitChroma(__m128i a, __m128i b) { return _mm_packus_epi16(P::Chroma(a), P::Chroma(b)); }

    // Two units per step, so that U and V leave in whole 16-byte stores; an odd last unit
    // alone, with 8-byte stores.
    static void SplitLine(const uint8_t* line, uint8_t* yRow, uint8_t* uRow, uint8_t* vRow, int width) {
        const int64_t units = width / kUnitPixels;
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        int64_t k = 0;
        for (; k + 2 <= units; k += 2) {
            const uint8_t* s = line + 32 * k;
            const __m128i a0 = Xmm::Load(s), b0 = Xmm::Load(s + 16);
            const __m128i a1 = Xmm::Load(s + 32), b1 = Xmm::Load(s + 48);
            Xmm::Store(yRow + kUnitPixels * k, UnitLuma(a0, b0));
            Xmm::Store(yRow + kUnitPixels * (k + 1), UnitLuma(a1, b1));
            const __m128i c0 = UnitChroma(a0, b0), c1 = UnitChroma(a1, b1);
            Xmm::Store(uRow + (kUnitPixels / 2) * k, LowBytes(c0, c1, lowBytes));
            Xmm::Store(vRow + (kUnitPixels / 2) * k, HighBytes(c0, c1));
        }
        if (k < units) {
            const __m128i a = Xmm::Load(line + 32 * k), b = Xmm::Load(line + 32 * k + 16);
            Xmm::Store(yRow + kUnitPixels * k, UnitLuma(a, b));
            const __m128i c = UnitChroma(a, b);
            Xmm8::Store(uRow + (kUnitPixels / 2) * k, LowBytes(c, c, lowBytes));
            Xmm8::Store(vRow + (kUnitPixels / 2) * k, HighBytes(c, c));
        }
    }
};

}  // namespace

void SplitPackedFrame_Sse3(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                           int sourcePitch, LineSpan lines) {
    SplitPlan<SplitRows<Packing::kYuyv>>(source, y, u, v, width, height, sourcePitch, lines);
}

void SplitPackedFrameUyvy_Sse3(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                               int sourcePitch, LineSpan lines) {
    SplitPlan<SplitRows<Packing::kUyvy>>(source, y, u, v, width, height, sourcePitch, lines);
}

}  // namespace vp
