// SSE2 FrameCopyKernel: every line in unaligned 16-byte units, four per step.
#include "common/frame_size.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/rows_sse2.h"

namespace vp {

void FrameCopyKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                          int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    for (int r = 0; r < height; ++r) sse2::CopyRow(LineAt(src, r, srcPitch), LineAt(dst, r, dstPitch), n);
}

}  // namespace vp
