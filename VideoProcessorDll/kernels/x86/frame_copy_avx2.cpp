// AVX2 FrameCopyKernel: every line in unaligned 32-byte units, four per step; a large
// aligned destination is streamed.
#include "common/frame_size.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/x86/rows_avx2.h"

namespace vp {

void FrameCopyKernel_Avx2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    avx2::WithDestinationStores(dst, dstPitch, n, height, [&](auto kind) {
        for (int r = 0; r < height; ++r) {
            avx2::CopyRow<decltype(kind)::kStream>(LineAt(src, r, srcPitch), LineAt(dst, r, dstPitch), n);
        }
    });
}

}  // namespace vp
