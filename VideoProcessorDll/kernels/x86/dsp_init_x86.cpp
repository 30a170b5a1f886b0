// The x86 levels of the kernel table. Each block overwrites the entries its level has
// kernels for; a level's kernels may use every level before it.
#include "common/cpu.h"
#include "kernels/dsp.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"

namespace vp {

void InitKernelTableX86(KernelTable* table, unsigned cpuFlags) {
    if ((cpuFlags & kCpuSse2) == 0) return;
    table->frameCopy = FrameCopyKernel_Sse2;
    table->lineInterpolate = LineInterpolateKernel_Sse2;
    table->blend = BlendKernel_Sse2;
    table->blockAdaptive = BlockAdaptiveKernel_Sse2;
    table->pixelAdaptiveCopy = PixelAdaptiveCopyKernel_Sse2;
    table->pixelAdaptive = PixelAdaptiveKernel_Sse2;

    if ((cpuFlags & kCpuSse3) == 0) return;
    table->split = SplitPackedFrame_Sse3;
    table->luma = InterpolateLumaPlane_Sse3;
    table->chroma = InterpolateChromaPlane_Sse3;
    table->pack = PackPlanarFrame_Sse3;
    table->packLine = PackPlanarLine_Sse3;

    if ((cpuFlags & kCpuAvx2) == 0) return;

    if ((cpuFlags & kCpuAvx512) == 0) return;
}

}  // namespace vp
