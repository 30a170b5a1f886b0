// SPDX-License-Identifier: MIT
// The signature of every intra-frame kernel, the whole output of a mode without history:
// (source, destination, width in pixels, height in lines, source pitch, destination
// pitch). Pitches are signed byte distances and become ptrdiff_t before any multiply.
// Each kernel is declared with the function type, so that its prototype is written here
// alone.
#ifndef VP_KERNELS_KERNEL_H
#define VP_KERNELS_KERNEL_H

#include <cstdint>

namespace vp {

using KernelFunction = void(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                            int dstPitch);
using KernelFn = KernelFunction*;

}  // namespace vp

#endif  // VP_KERNELS_KERNEL_H
