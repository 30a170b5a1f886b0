// SSE2 FrameCopyKernel: every line in unaligned 16-byte units, four per step; a large
// aligned destination is streamed.
#include "common/frame_size.h"
#include "kernels/intra/intra_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/sse2.h"

namespace vp {

void FrameCopyKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                          int dstPitch) {
    sse2::WithDestinationStores(dst, dstPitch, LineBytes(width), height, [&](auto kind) {
        CopyFramePlan<sse2::LineRows<decltype(kind)::kStream>>(src, dst, width, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
