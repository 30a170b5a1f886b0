// SPDX-License-Identifier: MIT
// The x86 levels of the kernel table. Each block overwrites the entries its level has
// kernels for, in the forms of the table's packing; a level's kernels may use every level
// before it.
#include "common/cpu.h"
#include "kernels/dsp.h"
#include "kernels/x86/levels.h"

namespace vp {

void InitKernelTableX86(KernelTable* table, unsigned cpuFlags, Packing packing) {
    const bool uyvy = packing == Packing::kUyvy;
    if ((cpuFlags & kCpuSse2) == 0) return;
    table->frameCopy = FrameCopyKernel_Sse2;
    table->lineInterpolate = LineInterpolateKernel_Sse2;
    table->blend = BlendKernel_Sse2;
    table->blockAdaptive = BlockAdaptiveKernel_Sse2;
    table->pixelAdaptive = uyvy ? PixelAdaptiveKernelUyvy_Sse2 : PixelAdaptiveKernel_Sse2;
    table->motionSearch = SearchMotionField_Sse2;
    table->motionLine = InterpolateMotionLine_Sse2;

    if ((cpuFlags & kCpuSse3) == 0) return;
    table->split = uyvy ? SplitPackedFrameUyvy_Sse3 : SplitPackedFrame_Sse3;
    table->luma = InterpolateLumaPlane_Sse3;
    table->chroma = InterpolateChromaPlane_Sse3;
    table->pack = uyvy ? PackPlanarFrameUyvy_Sse3 : PackPlanarFrame_Sse3;
    table->packLine = uyvy ? PackPlanarLineUyvy_Sse3 : PackPlanarLine_Sse3;

    if ((cpuFlags & kCpuAvx2) == 0) return;
    table->frameCopy = FrameCopyKernel_Avx2;
    table->lineInterpolate = LineInterpolateKernel_Avx2;
    table->blend = BlendKernel_Avx2;
    table->blockAdaptive = BlockAdaptiveKernel_Avx2;
    table->pixelAdaptive = uyvy ? PixelAdaptiveKernelUyvy_Avx2 : PixelAdaptiveKernel_Avx2;
    table->split = uyvy ? SplitPackedFrameUyvy_Avx2 : SplitPackedFrame_Avx2;
    table->luma = InterpolateLumaPlane_Avx2;
    table->chroma = InterpolateChromaPlane_Avx2;
    table->pack = uyvy ? PackPlanarFrameUyvy_Avx2 : PackPlanarFrame_Avx2;
    table->packLine = uyvy ? PackPlanarLineUyvy_Avx2 : PackPlanarLine_Avx2;
    table->motionSearch = SearchMotionField_Avx2;
    table->motionLine = InterpolateMotionLine_Avx2;

    // AVX-512 only where it measures faster than AVX2 on the machines measured: the
    // planar mode's per-sample rule, whose arithmetic, not memory, sets the speed of the
    // plane interpolations and of the packing that rebuilds V.
    if ((cpuFlags & kCpuAvx512) == 0) return;
    table->luma = InterpolateLumaPlane_Avx512;
    table->chroma = InterpolateChromaPlane_Avx512;
    table->pack = uyvy ? PackPlanarFrameUyvy_Avx512 : PackPlanarFrame_Avx512;
}

}  // namespace vp
