// SSE2 BlendKernel: the blend plan with rows of two 16-byte vectors per step, four
// source lines giving two output lines, avg(avg(above, below), centre). Both output
// vectors are formed before either is stored, so in place each unit reads only bytes not
// yet rewritten by it. A large aligned destination is streamed.
#include <emmintrin.h>

#include "common/byte_ops.h"
#include "common/frame_size.h"
#include "kernels/intra/intra_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/sse2.h"

namespace vp {
namespace {

using sse2::Load;

template <bool kStream>
inline void BlendUnit(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                      uint8_t* d1, uint8_t* d2) {
    const __m128i a = Load(s0), b = Load(s1), c = Load(s2), e = Load(s3);
    const __m128i first = _mm_avg_epu8(_mm_avg_epu8(a, c), b);
    const __m128i second = _mm_avg_epu8(_mm_avg_epu8(b, e), c);
    sse2::StoreUnit<kStream>(d1, first);
    sse2::StoreUnit<kStream>(d2, second);
}

template <bool kStream>
struct BlendRows : sse2::LineRows<kStream> {
    static void BlendPair(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3, uint8_t* d1,
                          uint8_t* d2, int64_t n, const uint8_t* ahead0, const uint8_t* ahead1) {
        int64_t x = 0;
        for (; x + 2 * sse2::kUnitBytes <= n; x += 2 * sse2::kUnitBytes) {
            if ((x & 63) == 0) {
                sse2::Prefetch(ahead0 + x);
                sse2::Prefetch(ahead1 + x);
            }
            BlendUnit<kStream>(s0 + x, s1 + x, s2 + x, s3 + x, d1 + x, d2 + x);
            BlendUnit<kStream>(s0 + x + 16, s1 + x + 16, s2 + x + 16, s3 + x + 16, d1 + x + 16, d2 + x + 16);
        }
        for (; x + sse2::kUnitBytes <= n; x += sse2::kUnitBytes) {
            BlendUnit<kStream>(s0 + x, s1 + x, s2 + x, s3 + x, d1 + x, d2 + x);
        }
        for (; x < n; ++x) {
            const uint8_t a = s0[x], b = s1[x], c = s2[x], e = s3[x];
            d1[x] = Avg(Avg(a, c), b);
            d2[x] = Avg(Avg(b, e), c);
        }
    }
};

}  // namespace

void BlendKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                      int dstPitch) {
    sse2::WithDestinationStores(dst, dstPitch, LineBytes(width), height, [&](auto kind) {
        BlendPlan<BlendRows<decltype(kind)::kStream>>(src, dst, width, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
