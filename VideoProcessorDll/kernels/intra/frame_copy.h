// FrameCopyKernel: every line copied unchanged (bypass and weave). Writes exactly the
// first 2 x width bytes of destination lines 0..height-1.
#ifndef VP_KERNELS_INTRA_FRAME_COPY_H
#define VP_KERNELS_INTRA_FRAME_COPY_H

#include <cstdint>

namespace vp {

void FrameCopyKernel_Scalar(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                            int dstPitch);
void FrameCopyKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                          int dstPitch);
void FrameCopyKernel_Avx2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch);

}  // namespace vp

#endif  // VP_KERNELS_INTRA_FRAME_COPY_H
