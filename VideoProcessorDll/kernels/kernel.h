// The signature of every intra-frame kernel, the whole output of a mode without history:
// (source, destination, width in pixels, height in lines, source pitch, destination
// pitch). Pitches are signed byte distances and become ptrdiff_t before any multiply.
#ifndef VP_KERNELS_KERNEL_H
#define VP_KERNELS_KERNEL_H

#include <cstdint>

namespace vp {

using KernelFn = void (*)(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                          int dstPitch);

}  // namespace vp

#endif  // VP_KERNELS_KERNEL_H
