// SSE2 SplitMotionFrame: the split plan with rows of 32 pixels per step (one of 16 where
// the line needs it): Y from the even bytes, U and V from the odd bytes taken apart again.
#include <emmintrin.h>

#include "kernels/motion/motion_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/sse2.h"

namespace vp {
namespace {

struct SplitRows {
    // 16 pixels from 32 packed bytes: their Y, and their U V pairs in order.
    static void Take(const uint8_t* line, __m128i* y, __m128i* uv) {
        const __m128i low = _mm_set1_epi16(0x00FF);
        const __m128i a = sse2::Load(line), b = sse2::Load(line + 16);
        *y = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
        *uv = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    }

    static void SplitLine(const uint8_t* line, uint8_t* y, uint8_t* u, uint8_t* v, int pixels) {
        const __m128i low = _mm_set1_epi16(0x00FF);
        int x = 0;
        for (; x + 32 <= pixels; x += 32) {
            __m128i y0, y1, c0, c1;
            Take(line + 2 * x, &y0, &c0);
            Take(line + 2 * x + 32, &y1, &c1);
            sse2::Store(y + x, y0);
            sse2::Store(y + x + 16, y1);
            sse2::Store(u + x / 2, _mm_packus_epi16(_mm_and_si128(c0, low), _mm_and_si128(c1, low)));
            sse2::Store(v + x / 2, _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8)));
        }
        if (x < pixels) {
            __m128i y0, c0;
            Take(line + 2 * x, &y0, &c0);
            sse2::Store(y + x, y0);
            sse2::Store8(u + x / 2, _mm_packus_epi16(_mm_and_si128(c0, low), c0));
            sse2::Store8(v + x / 2, _mm_packus_epi16(_mm_srli_epi16(c0, 8), c0));
        }
    }
};

}  // namespace

void SplitMotionFrame_Sse2(const uint8_t* source, int sourcePitch, const MotionGeometry& g,
                           const MotionFrame& planes) {
    SplitMotionFramePlan<SplitRows>(source, sourcePitch, g, planes);
}

}  // namespace vp
