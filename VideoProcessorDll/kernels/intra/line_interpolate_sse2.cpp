// SSE2 LineInterpolateKernel: even lines copied, odd lines the byte-wise rounded average
// of the even lines around them, in unaligned 16-byte units.
#include "common/frame_size.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/intra/rows_sse2.h"

namespace vp {
namespace {

template <bool kStream>
void Interpolate(const uint8_t* src, uint8_t* dst, int64_t n, int height, int srcPitch, int dstPitch) {
    const int pairs = height / 2;
    for (int k = 0; k + 1 < pairs; ++k) {
        const uint8_t* above = LineAt(src, 2 * k, srcPitch);
        // The odd line is written from even lines only, so in place it reads nothing
        // that this pass has already written.
        sse2::AvgRow<kStream>(above, LineAt(src, 2 * k + 2, srcPitch), LineAt(dst, 2 * k + 1, dstPitch), n);
        sse2::CopyRow<kStream>(above, LineAt(dst, 2 * k, dstPitch), n);
    }
    // The last odd line has no even line below it: the last pair is woven.
    if (pairs >= 1) {
        sse2::CopyRow<kStream>(LineAt(src, 2 * pairs - 2, srcPitch), LineAt(dst, 2 * pairs - 2, dstPitch), n);
        sse2::CopyRow<kStream>(LineAt(src, 2 * pairs - 1, srcPitch), LineAt(dst, 2 * pairs - 1, dstPitch), n);
    }
    if (height & 1) sse2::CopyRow<kStream>(LineAt(src, height - 1, srcPitch), LineAt(dst, height - 1, dstPitch), n);
}

}  // namespace

void LineInterpolateKernel_Sse2(const uint8_t* src, uint8_t* dst, int width, int height,
                                int srcPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    sse2::WithDestinationStores(dst, dstPitch, n, height, [&](auto kind) {
        Interpolate<decltype(kind)::kStream>(src, dst, n, height, srcPitch, dstPitch);
    });
}

}  // namespace vp
