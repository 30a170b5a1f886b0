// AVX2 FrameCopyKernel: the copy plan with rows in unaligned 32-byte units, four per
// step; a large aligned destination is streamed.
#include "common/frame_size.h"
#include "kernels/intra/intra_plan.h"
#include "kernels/x86/avx2.h"
#include "kernels/x86/levels.h"

namespace vp {

void FrameCopyKernel_Avx2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    sse2::WithDestinationStores(dst, dstPitch, LineBytes(width), height, [&](auto kind) {
        CopyFramePlan<avx2::LineRows<decltype(kind)::kStream>>(src, dst, width, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
