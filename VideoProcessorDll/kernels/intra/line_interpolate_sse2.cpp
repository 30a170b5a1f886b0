// SSE2 LineInterpolateKernel: the line plan with rows in unaligned 16-byte units; a
// large aligned destination is streamed.
#include "common/frame_size.h"
#include "kernels/intra/intra_plan.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/x86/sse2.h"

namespace vp {

void LineInterpolateKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height,
                                int srcPitch, int dstPitch) {
    sse2::WithDestinationStores(dst, dstPitch, LineBytes(width), height, [&](auto kind) {
        LineInterpolatePlan<sse2::LineRows<decltype(kind)::kStream>>(src, dst, width, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
