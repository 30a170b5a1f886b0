// SPDX-License-Identifier: MIT
// InitKernelTable: the scalar twins of every kernel, then the instruction-set levels.
#include "kernels/dsp.h"

#include "common/cpu.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"

namespace vp {

// Fills a caller-owned table with function pointers for one packing, so the byte order is chosen
// once here and not per frame. Every entry gets a scalar function first, so none stays unset
// whatever the processor supports.
void InitKernelTable(KernelTable* table, Packing packing) {
    const bool uyvy = packing == Packing::kUyvy;
    // These three work down a byte column, output byte x coming only from bytes x of source lines,
    // so one form serves both packings.
    table->frameCopy = FrameCopyKernel_Scalar;
    table->lineInterpolate = LineInterpolateKernel_Scalar;
    table->blend = BlendKernel_Scalar;
    table->blockAdaptive = BlockAdaptiveKernel_Scalar;
    table->pixelAdaptive = uyvy ? PixelAdaptiveKernelUyvy_Scalar : PixelAdaptiveKernel_Scalar;
    table->split = uyvy ? SplitPackedFrameUyvy_Scalar : SplitPackedFrame_Scalar;
    table->luma = InterpolateLumaPlane_Scalar;
    table->chroma = InterpolateChromaPlane_Scalar;
    table->pack = uyvy ? PackPlanarFrameUyvy_Scalar : PackPlanarFrame_Scalar;
    table->packLine = uyvy ? PackPlanarLineUyvy_Scalar : PackPlanarLine_Scalar;
    table->motionSplit = uyvy ? SplitMotionFrameUyvy_Scalar : SplitMotionFrame_Scalar;
    table->motionSearch = SearchMotionField_Scalar;
    table->motionLine = InterpolateMotionLine_Scalar;
#if defined(VP_HAVE_SIMD)
    // Must stay last: run earlier, its choices would be overwritten by the scalar assignments.
    InitKernelTableX86(table, CpuFeatures(), packing);
#endif
}

}  // namespace vp
