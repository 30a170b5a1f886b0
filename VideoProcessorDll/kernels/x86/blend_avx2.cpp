// AVX2 BlendKernel: the blend plan with rows of 32 bytes per step, four source lines
// giving two output lines, avg(avg(above, below), centre). Both outputs are formed before
// either is stored, so in place each unit reads only bytes not yet rewritten by it. A
// large aligned destination is streamed.
#include "common/byte_ops.h"
#include "common/frame_size.h"
#include "kernels/intra/intra_plan.h"
#include "kernels/x86/avx2.h"
#include "kernels/x86/levels.h"

namespace vp {
namespace {

template <bool kStream>
struct BlendRows : avx2::LineRows<kStream> {
    static void BlendPair(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3, uint8_t* d1,
                          uint8_t* d2, int64_t n, const uint8_t* ahead0, const uint8_t* ahead1) {
        avx2::ForRow(
            n,
            [&](int64_t x, auto like) {
                if ((x & 63) == 0) {
                    sse2::Prefetch(ahead0 + x);
                    sse2::Prefetch(ahead1 + x);
                }
                const auto a = avx2::LoadAs(s0 + x, like), b = avx2::LoadAs(s1 + x, like),
                           c = avx2::LoadAs(s2 + x, like), e = avx2::LoadAs(s3 + x, like);
                const auto first = avx2::Avg(avx2::Avg(a, c), b);
                const auto second = avx2::Avg(avx2::Avg(b, e), c);
                avx2::Store<kStream>(d1 + x, first);
                avx2::Store<kStream>(d2 + x, second);
            },
            [&](int64_t x) {
                const uint8_t a = s0[x], b = s1[x], c = s2[x], e = s3[x];
                d1[x] = Avg(Avg(a, c), b);
                d2[x] = Avg(Avg(b, e), c);
            });
    }
};

}  // namespace

void BlendKernel_Avx2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    sse2::WithDestinationStores(dst, dstPitch, LineBytes(width), height, [&](auto kind) {
        BlendPlan<BlendRows<decltype(kind)::kStream>>(src, dst, width, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
