// Scalar FrameCopyKernel: each of the height lines, 2 x width bytes, byte by byte.
#include "kernels/intra/frame_copy.h"

#include "common/frame_size.h"

namespace vp {

void FrameCopyKernel_Scalar(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                            int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = LineAt(src, r, srcPitch);
        uint8_t* d = LineAt(dst, r, dstPitch);
        for (int64_t x = 0; x < n; ++x) d[x] = s[x];
    }
}

}  // namespace vp
