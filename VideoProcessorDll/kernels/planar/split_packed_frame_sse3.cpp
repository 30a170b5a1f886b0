// SSE3 SplitPackedFrame: each unit of 16 pixels (32 packed bytes) comes in with two
// unaligned loads. The even bytes (luma) are kept with a word mask, the odd bytes
// (chroma) shifted down, and each pair of halves narrowed by unsigned-saturating packs,
// exact since every value is 0..255: one 16-byte store of Y, one 8-byte store each of U
// and V. The tail lines are copied in 16-byte units.
#include <pmmintrin.h>

#include "common/frame_size.h"
#include "kernels/intra/rows_sse2.h"
#include "kernels/planar/split_packed_frame.h"

namespace vp {
namespace {

constexpr int kUnitPixels = 16;

inline __m128i LoadUnaligned(const uint8_t* p) { return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

void SplitLine(const uint8_t* line, uint8_t* yRow, uint8_t* uRow, uint8_t* vRow, int64_t units) {
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    for (int64_t k = 0; k < units; ++k) {
        const __m128i a = LoadUnaligned(line + 32 * k);
        const __m128i b = LoadUnaligned(line + 32 * k + 16);
        const __m128i luma = _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
        // U0 V0 U1 V1 ... for the 8 pixel pairs of the unit.
        const __m128i chroma = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const __m128i uBytes = _mm_packus_epi16(_mm_and_si128(chroma, lowBytes), chroma);
        const __m128i vBytes = _mm_packus_epi16(_mm_srli_epi16(chroma, 8), chroma);
        sse2::Store(yRow + kUnitPixels * k, luma);
        Store8(uRow + (kUnitPixels / 2) * k, uBytes);
        Store8(vRow + (kUnitPixels / 2) * k, vBytes);
    }
}

}  // namespace

void SplitPackedFrame_Sse3(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                           int sourcePitch) {
    const int64_t units = width / kUnitPixels;
    const int64_t lumaWidth = width;
    const int64_t chromaWidth = width / 2;
    for (int i = 0; i < height; ++i) {
        SplitLine(LineAt(source, i, sourcePitch), y + i * lumaWidth, u + i * chromaWidth, v + i * chromaWidth,
                  units);
    }
    uint8_t* tail = v + PlaneTailOffset(width, height);
    const int64_t lineBytes = LineBytes(width);
    sse2::CopyRow(LineAt(source, height - 2, sourcePitch), tail, lineBytes);
    sse2::CopyRow(LineAt(source, height - 1, sourcePitch), tail + lineBytes, lineBytes);
}

}  // namespace vp
