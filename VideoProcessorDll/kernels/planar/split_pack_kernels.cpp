// The split and packing kernels of the planar mode, chosen per call: the SSE3 ones when
// the processor has the unaligned load they use, otherwise the scalar twins.
#include "common/cpu.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/split_packed_frame.h"

namespace vp {
#if defined(VP_HAVE_SIMD)
namespace {

bool UseSse3() { return CpuHas(kCpuPlanarSimd); }

}  // namespace
#endif

void SplitPackedFrame(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                      int sourcePitch) {
#if defined(VP_HAVE_SIMD)
    if (UseSse3()) return SplitPackedFrame_Sse3(source, y, u, v, width, height, sourcePitch);
#endif
    SplitPackedFrame_Scalar(source, y, u, v, width, height, sourcePitch);
}

void PackPlanarFrame(uint8_t* destination, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                     const uint8_t* lumaResult, const uint8_t* chromaResult, int chromaWidth, int height,
                     int destinationPitch) {
#if defined(VP_HAVE_SIMD)
    if (UseSse3()) {
        return PackPlanarFrame_Sse3(destination, previous, current, next, lumaResult, chromaResult, chromaWidth,
                                    height, destinationPitch);
    }
#endif
    PackPlanarFrame_Scalar(destination, previous, current, next, lumaResult, chromaResult, chromaWidth, height,
                           destinationPitch);
}

void PackPlanarLine(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
#if defined(VP_HAVE_SIMD)
    if (UseSse3()) return PackPlanarLine_Sse3(line, y, u, v, chromaWidth);
#endif
    PackPlanarLine_Scalar(line, y, u, v, chromaWidth);
}

}  // namespace vp
