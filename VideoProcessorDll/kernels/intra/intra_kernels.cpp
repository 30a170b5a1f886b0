/*
 * Picks the scalar or SSE2 version of the three intra-frame kernels at run time and offers each as
 * a plain function that forwards its arguments unchanged. The table is built anew on every call,
 * so there is no shared state and no initialisation order to respect.
 */
#include "kernels/intra/intra_kernels.h"

#include "common/cpu.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"

namespace vp {

IntraKernels GetIntraKernels() {
    // Positional initialisers: their order must match the fields of IntraKernels, since all three
    // share one function type and a swap would still compile.
    IntraKernels k{FrameCopyKernel_Scalar, LineInterpolateKernel_Scalar, BlendKernel_Scalar};
#if defined(VP_HAVE_SIMD)
    if (CpuHas(kCpuSse2)) {
        k.frameCopy = FrameCopyKernel_Sse2;
        k.lineInterpolate = LineInterpolateKernel_Sse2;
        k.blend = BlendKernel_Sse2;
    }
#endif
    return k;
}

void FrameCopyKernel(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                     int dstPitch) {
    GetIntraKernels().frameCopy(src, dst, width, height, srcPitch, dstPitch);
}

void LineInterpolateKernel(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                           int dstPitch) {
    GetIntraKernels().lineInterpolate(src, dst, width, height, srcPitch, dstPitch);
}

void BlendKernel(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                 int dstPitch) {
    GetIntraKernels().blend(src, dst, width, height, srcPitch, dstPitch);
}

}  // namespace vp
