// SPDX-License-Identifier: MIT
// AVX2 SplitPackedFrame, both packings: the split plan with rows of 64 pixels (128
// packed bytes) per step from four unaligned loads, the line's Y first and then its U
// and V (read again from the first-level cache), so that fewer streams of stores run at
// once. Each pixel's luma and chroma bytes are taken into the low bytes of its word
// (pixel_bytes.h), and each pair of halves narrowed by unsigned-saturating packs, exact
// since every value is 0..255; the packs work within 16-byte lanes, so one permute per
// result puts the bytes back in order. A step writes 64 bytes of Y, or 32 each of U and
// V; the pixels after the last whole step go 16 at a time. The tail lines are copied in
// 32-byte units.
#include <immintrin.h>

#include "common/frame_size.h"
#include "kernels/planar/planar_plan.h"
#include "kernels/x86/byte_vectors.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/pixel_bytes.h"

namespace vp {
namespace {

constexpr int64_t kStepPixels = 64;
constexpr int64_t kUnitPixels = 16;

template <Packing kPacking>
struct SplitRows : x86::LineRows<false, x86::Ymm, x86::Xmm> {
    using P = x86::PixelBytes<kPacking>;

    // Luma of 32 pixels (64 packed bytes in a, b) in order.
    static __m256i Luma32(__m256i a, __m256i b) {
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(P::Luma(a), P::Luma(b)), _MM_SHUFFLE(3, 1, 2, 0));
    }
    // Chroma bytes of 32 pixels, U V U V ..., in the lane order the pack leaves them:
    // pixel pairs 0-3, 8-11 | 4-7, 12-15.
    static __m256i Chroma32(__m256i a, __m256i b) { return _mm256_packus_epi16(P::Chroma(a), P::Chroma(b)); }

    // One unit of 16 pixels: 16 Y, 8 U and 8 V bytes.
    static void SplitUnit(const uint8_t* s, uint8_t* y, uint8_t* u, uint8_t* v) {
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        const __m128i a = x86::Xmm::Load(s), b = x86::Xmm::Load(s + 16);
        x86::Xmm::Store(y, _mm_packus_epi16(P::Luma(a), P::Luma(b)));
        const __m128i c = _mm_packus_epi16(P::Chroma(a), P::Chroma(b));
        x86::Xmm8::Store(u, _mm_packus_epi16(_mm_and_si128(c, lowBytes), c));
        x86::Xmm8::Store(v, _mm_packus_epi16(_mm_srli_epi16(c, 8), c));
    }

    static void SplitLine(const uint8_t* line, uint8_t* yRow, uint8_t* uRow, uint8_t* vRow, int width) {
        const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
        // Four-sample groups of U (and V) after the second pack: 0, 8, 16, 24 | 4, 12, 20, 28.
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        // Y first, then U and V from the same line, now in the first-level cache.
        const int64_t whole = width / kStepPixels * kStepPixels;
        for (int64_t x = 0; x < whole; x += kStepPixels) {
            const uint8_t* s = line + 2 * x;
            x86::Ymm::Store(yRow + x, Luma32(x86::Ymm::Load(s), x86::Ymm::Load(s + 32)));
            x86::Ymm::Store(yRow + x + 32, Luma32(x86::Ymm::Load(s + 64), x86::Ymm::Load(s + 96)));
        }
        for (int64_t x = 0; x < whole; x += kStepPixels) {
            const uint8_t* s = line + 2 * x;
            const __m256i c0 = Chroma32(x86::Ymm::Load(s), x86::Ymm::Load(s + 32));
            const __m256i c1 = Chroma32(x86::Ymm::Load(s + 64), x86::Ymm::Load(s + 96));
            const __m256i u = _mm256_packus_epi16(_mm256_and_si256(c0, lowBytes), _mm256_and_si256(c1, lowBytes));
            const __m256i v = _mm256_packus_epi16(_mm256_srli_epi16(c0, 8), _mm256_srli_epi16(c1, 8));
            x86::Ymm::Store(uRow + x / 2, _mm256_permutevar8x32_epi32(u, order));
            x86::Ymm::Store(vRow + x / 2, _mm256_permutevar8x32_epi32(v, order));
        }
        int64_t x = whole;
        for (; x < width; x += kUnitPixels) SplitUnit(line + 2 * x, yRow + x, uRow + x / 2, vRow + x / 2);
    }
};

}  // namespace

void SplitPackedFrame_Avx2(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                           int sourcePitch, LineSpan lines) {
    SplitPlan<SplitRows<Packing::kYuyv>>(source, y, u, v, width, height, sourcePitch, lines);
}

void SplitPackedFrameUyvy_Avx2(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                               int sourcePitch, LineSpan lines) {
    SplitPlan<SplitRows<Packing::kUyvy>>(source, y, u, v, width, height, sourcePitch, lines);
}

}  // namespace vp
