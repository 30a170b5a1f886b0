// SPDX-License-Identifier: MIT
// The x86 levels of every kernel family, declared from the family's function types: one
// macro per family names its kernels at one level (the level's suffix), and one line per
// level the family has declares them. The prototypes themselves stay in the family
// headers, written once for every level and the scalar twin.
//
// Where the levels live: a kernel's level in kernels/x86/<kernel>_<level>.cpp, <kernel>
// the name of the family header that holds its contract (blend_sse2.cpp for
// intra/blend.h); rows that the levels of a kernel (or of a family) share, written once
// over the vector forms of byte_vectors.h, in <kernel>_rows.h (<family>_rows.h); rows of
// one level that a wider level reuses in <kernel>_<level>.h. A file's level and compile
// options come from its place in the level lists of cmake/VpLibrarySources.cmake. A new
// level of a family: its files, one line below (or a new macro for a new family), and
// its block in InitKernelTableX86.
#ifndef VP_KERNELS_X86_LEVELS_H
#define VP_KERNELS_X86_LEVELS_H

#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/kernel.h"
#include "kernels/motion/motion_line.h"
#include "kernels/motion/motion_search.h"
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/split_packed_frame.h"
#include "kernels/two_frame/block_adaptive.h"
#include "kernels/two_frame/pixel_adaptive.h"

#define VP_DECLARE_INTRA_KERNELS(level) \
    KernelFunction FrameCopyKernel_##level, LineInterpolateKernel_##level, BlendKernel_##level;

// A family's kernels whose bytes depend on the place of luma in a pixel pair have a
// form per packing (kernels/packing.h), the UYVY one named <Kernel>Uyvy_<level>.
#define VP_DECLARE_TWO_FRAME_KERNELS(level)            \
    BlockAdaptiveFunction BlockAdaptiveKernel_##level; \
    PixelAdaptiveFunction PixelAdaptiveKernel_##level, PixelAdaptiveKernelUyvy_##level;

// The planar kernels built on the per-sample rule, which every level from SSE3 has.
#define VP_DECLARE_PLANAR_RULE_KERNELS(level)                                              \
    PlaneInterpolateFunction InterpolateLumaPlane_##level, InterpolateChromaPlane_##level; \
    PackPlanarFrameFunction PackPlanarFrame_##level, PackPlanarFrameUyvy_##level;

// The planar kernels that only move bytes between the packed frame and the planes; wider
// than AVX2 they measure no faster, so AVX-512 has none.
#define VP_DECLARE_PLANAR_BYTE_KERNELS(level)                                      \
    SplitPackedFrameFunction SplitPackedFrame_##level, SplitPackedFrameUyvy_##level; \
    PackPlanarLineFunction PackPlanarLine_##level, PackPlanarLineUyvy_##level;

// The motion-compensated kernels, each level's type taken from the scalar twin's
// declaration: the block search and the made-up line at SSE2 and AVX2. The split
// has no level of its own: the compiler's vectorised scalar split measured faster than
// SSE2 rows.
#define VP_DECLARE_MOTION_SEARCH_KERNELS(level) decltype(SearchMotionField_Scalar) SearchMotionField_##level;
#define VP_DECLARE_MOTION_LINE_KERNELS(level) decltype(InterpolateMotionLine_Scalar) InterpolateMotionLine_##level;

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

VP_DECLARE_MOTION_SEARCH_KERNELS(Sse2)
VP_DECLARE_MOTION_SEARCH_KERNELS(Avx2)
VP_DECLARE_MOTION_LINE_KERNELS(Sse2)
VP_DECLARE_MOTION_LINE_KERNELS(Avx2)

}  // namespace vp

#endif  // VP_KERNELS_X86_LEVELS_H
