// SSE2 LineInterpolateKernel: the line plan with rows in unaligned 16-byte units, two
// line pairs per pass with the next pass's even lines fetched ahead; a large aligned
// destination is streamed.
#include <emmintrin.h>

#include "common/frame_size.h"
#include "kernels/intra/intra_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/sse2.h"

namespace vp {
namespace {

template <bool kStream>
struct InterpolateRows : sse2::LineRows<kStream> {
    // Lines 2k .. 2k + 3 from one load of each even line per unit. In place, every store
    // writes either the bytes it loaded (even lines) or an odd line, which is never read.
    static void TwoPairs(const uint8_t* e0, const uint8_t* e1, const uint8_t* e2, uint8_t* d0, uint8_t* d1,
                         uint8_t* d2, uint8_t* d3, int64_t n, const uint8_t* ahead0, const uint8_t* ahead1) {
        int64_t x = 0;
        for (; x + sse2::kUnitBytes <= n; x += sse2::kUnitBytes) {
            if ((x & 63) == 0) {
                sse2::Prefetch(ahead0 + x);
                sse2::Prefetch(ahead1 + x);
            }
            const __m128i v0 = sse2::Load(e0 + x), v1 = sse2::Load(e1 + x), v2 = sse2::Load(e2 + x);
            sse2::StoreUnit<kStream>(d0 + x, v0);
            sse2::StoreUnit<kStream>(d1 + x, _mm_avg_epu8(v0, v1));
            sse2::StoreUnit<kStream>(d2 + x, v1);
            sse2::StoreUnit<kStream>(d3 + x, _mm_avg_epu8(v1, v2));
        }
        for (; x < n; ++x) TwoPairsByte(e0, e1, e2, d0, d1, d2, d3, x);
    }
};

}  // namespace

void LineInterpolateKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height,
                                int srcPitch, int dstPitch) {
    sse2::WithDestinationStores(dst, dstPitch, LineBytes(width), height, [&](auto kind) {
        LineInterpolatePlan<InterpolateRows<decltype(kind)::kStream>>(src, dst, width, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
