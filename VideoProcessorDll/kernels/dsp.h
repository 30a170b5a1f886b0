// SPDX-License-Identifier: MIT
// The kernel table: every kernel the processor calls, one entry each. InitKernelTable
// fills the scalar entries, then the instruction-set init overwrites them level by level
// (SSE2, SSE3, AVX2, AVX-512) up to the first level the processor, or the test mask of
// common/cpu.h, lacks. A table serves one packing (kernels/packing.h): the entries whose
// bytes depend on the place of luma and chroma in a pixel pair hold that packing's forms,
// the others are the same in both. The processor fills a table per packing at
// construction and every mode calls through the one of the packing in force.
#ifndef VP_KERNELS_DSP_H
#define VP_KERNELS_DSP_H

#include <cstdint>

#include "kernels/kernel.h"
#include "kernels/motion/motion_line.h"
#include "kernels/motion/motion_search.h"
#include "kernels/motion/split_motion_frame.h"
#include "kernels/packing.h"
#include "kernels/planar/luma_interpolate.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/split_packed_frame.h"
#include "kernels/two_frame/block_adaptive.h"
#include "kernels/two_frame/pixel_adaptive.h"

namespace vp {

struct KernelTable {
    KernelFn frameCopy;                     // bypass, weave, frame copies of the two-frame modes
    KernelFn lineInterpolate;               // its mode, and every stateful mode without history
    KernelFn blend;
    BlockAdaptiveFn blockAdaptive;
    PixelAdaptiveFn pixelAdaptive;          // per packing; with the frame copy and the field copy
    SplitPackedFrameFn split;               // per packing; planar mode: packed frame into planes
    PlaneInterpolateFn luma;
    PlaneInterpolateFn chroma;
    PackPlanarFrameFn pack;                 // per packing; planar mode: planes into the packed output
    PackPlanarLineFn packLine;              // per packing
    SplitMotionFrameFn motionSplit;         // per packing; motion-compensated mode: packed frame into field planes
    SearchMotionFieldFn motionSearch;       // its block vectors of one luma field
    InterpolateMotionLineFn motionLine;     // one made-up line of one plane
};

void InitKernelTable(KernelTable* table, Packing packing = Packing::kYuyv);

// The x86 levels present in `cpuFlags`, in order, each overwriting the entries it has
// kernels for (the forms of `packing`); returns at the first level missing.
void InitKernelTableX86(KernelTable* table, unsigned cpuFlags, Packing packing);

}  // namespace vp

#endif  // VP_KERNELS_DSP_H
