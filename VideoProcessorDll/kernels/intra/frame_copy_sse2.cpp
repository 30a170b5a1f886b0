// SSE2 FrameCopyKernel: every line in unaligned 16-byte units, four per step.
#include "common/frame_size.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/rows_sse2.h"

namespace vp {
namespace {

template <bool kStream>
void CopyFrame(const uint8_t* src, uint8_t* dst, int64_t n, int height, int srcPitch, int dstPitch) {
    // Lines go from 0 upwards, each finished before the next, so where destination lines overlap
    // the later line's bytes remain.
    for (int r = 0; r < height; ++r) sse2::CopyRow<kStream>(LineAt(src, r, srcPitch), LineAt(dst, r, dstPitch), n);
}

}  // namespace

void FrameCopyKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch,
                          int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    // The tag's type carries kStream, so the store kind is picked once per frame and is a
    // compile-time constant inside the line loop.
    sse2::WithDestinationStores(dst, dstPitch, n, height, [&](auto kind) {
        CopyFrame<decltype(kind)::kStream>(src, dst, n, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
