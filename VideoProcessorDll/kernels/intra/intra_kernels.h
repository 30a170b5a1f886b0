// The table of intra-frame kernels: scalar entries, overwritten by the SIMD ones when
// the processor has them. Modes call the kernels through this table only.
#ifndef VP_KERNELS_INTRA_INTRA_KERNELS_H
#define VP_KERNELS_INTRA_INTRA_KERNELS_H

#include "kernels/kernel.h"

namespace vp {

struct IntraKernels {
    KernelFn frameCopy;
    KernelFn lineInterpolate;
    KernelFn blend;
};

IntraKernels GetIntraKernels();

// Kernels by their role, through the table.
void FrameCopyKernel(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                     int dstPitch);
void LineInterpolateKernel(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                           int dstPitch);
void BlendKernel(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                 int dstPitch);

}  // namespace vp

#endif  // VP_KERNELS_INTRA_INTRA_KERNELS_H
