// The split and packing kernels of the planar mode, chosen per call: the SSE3 ones when
// the processor has the unaligned load they use, otherwise the scalar twins.
#include "common/cpu.h"
#include "kernels/planar/split_packed_frame.h"

namespace vp {
namespace {

bool UseSse3() {
#if defined(VP_HAVE_SIMD)
    return (CpuFeatures() & (kCpuSse2 | kCpuSse3)) == (kCpuSse2 | kCpuSse3);
#else
    return false;
#endif
}

}  // namespace

void SplitPackedFrame(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                      int sourcePitch) {
#if defined(VP_HAVE_SIMD)
    if (UseSse3()) return SplitPackedFrame_Sse3(source, y, u, v, width, height, sourcePitch);
#endif
    SplitPackedFrame_Scalar(source, y, u, v, width, height, sourcePitch);
}

}  // namespace vp
