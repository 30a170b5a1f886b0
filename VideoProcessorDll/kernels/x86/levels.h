// The x86 levels of every kernel family, declared from the family's function types: one
// macro per family names its kernels at one level (the level's suffix), and one line per
// level the family has declares them. The prototypes themselves stay in the family
// headers, written once for every level and the scalar twin.
//
// A kernel's level lives in kernels/x86/<kernel>_<level>.cpp, <kernel> the name of the
// family header that holds its contract (blend_sse2.cpp for intra/blend.h); rows that
// several files of a kernel share sit in <kernel>_<level>.h. The level's compile options
// come with the file's place in the level lists of cmake/VpLibrarySources.cmake.
#ifndef VP_KERNELS_X86_LEVELS_H
#define VP_KERNELS_X86_LEVELS_H

#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/kernel.h"
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/split_packed_frame.h"
#include "kernels/two_frame/block_adaptive.h"
#include "kernels/two_frame/pixel_adaptive.h"

#define VP_DECLARE_INTRA_KERNELS(level) \
    KernelFunction FrameCopyKernel_##level, LineInterpolateKernel_##level, BlendKernel_##level;

#define VP_DECLARE_TWO_FRAME_KERNELS(level)                    \
    BlockAdaptiveFunction BlockAdaptiveKernel_##level;         \
    PixelAdaptiveCopyFunction PixelAdaptiveCopyKernel_##level; \
    PixelAdaptiveFunction PixelAdaptiveKernel_##level;

// The planar kernels built on the per-sample rule, which every level from SSE3 has.
#define VP_DECLARE_PLANAR_RULE_KERNELS(level)                                              \
    PlaneInterpolateFunction InterpolateLumaPlane_##level, InterpolateChromaPlane_##level; \
    PackPlanarFrameFunction PackPlanarFrame_##level;

// The planar kernels that only move bytes between the packed frame and the planes; wider
// than AVX2 they measure no faster, so AVX-512 has none.
#define VP_DECLARE_PLANAR_BYTE_KERNELS(level)          \
    SplitPackedFrameFunction SplitPackedFrame_##level; \
    PackPlanarLineFunction PackPlanarLine_##level;

namespace vp {

VP_DECLARE_INTRA_KERNELS(Sse2)
VP_DECLARE_INTRA_KERNELS(Avx2)

VP_DECLARE_TWO_FRAME_KERNELS(Sse2)
VP_DECLARE_TWO_FRAME_KERNELS(Avx2)

VP_DECLARE_PLANAR_RULE_KERNELS(Sse3)
VP_DECLARE_PLANAR_RULE_KERNELS(Avx2)
VP_DECLARE_PLANAR_RULE_KERNELS(Avx512)
VP_DECLARE_PLANAR_BYTE_KERNELS(Sse3)
VP_DECLARE_PLANAR_BYTE_KERNELS(Avx2)

}  // namespace vp

#endif  // VP_KERNELS_X86_LEVELS_H
