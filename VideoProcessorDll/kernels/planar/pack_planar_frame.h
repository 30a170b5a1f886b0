// SPDX-License-Identifier: MIT
// PackPlanarFrame: the packed output frame of the planar mode, built from the luma and U
// result planes and the V buffers of the previous, current and next frames; a form per
// packing (kernels/packing.h), each pixel pair's four bytes in that packing's order.
//
// With e = chromaWidth rounded down to a multiple of 8 and K = height / 2 - 2, it writes
// exactly the first 4 x e bytes of these destination lines:
// - lines 0, 1 and, for k = 1..K, 2k and 2k + 1: Y and U bytes from the result planes'
//   rows of the same number; V of an even line is the current frame's own sample, V of
//   an odd line is rebuilt from the three V planes (the chroma rule with three
//   directions; line 1 with the temporal margin alone, having no row two above), except
//   in columns 0..3 and e-4..e-1, which get the average of the current V rows above and
//   below;
// - lines height - 2 and height - 1: the two tail lines of `current`, copied whole.
// At an odd height line height - 3 is left to the caller (see PackPlanarLine).
//
// Reads only result rows 0..2 x (height / 2) - 3, V rows 0..2 x (height / 2) - 1 and the
// tail lines. Preconditions (not checked): e at least 16, height at least 4, the
// destination not overlapping any input. No alignment is needed.
#ifndef VP_KERNELS_PLANAR_PACK_PLANAR_FRAME_H
#define VP_KERNELS_PLANAR_PACK_PLANAR_FRAME_H

#include <cstdint>

#include "common/frame_size.h"

namespace vp {

using PackPlanarFrameFunction = void(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                                     const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                                     int chromaWidth, int height, int destinationPitch,
                                     LineSpan lines);
using PackPlanarFrameFn = PackPlanarFrameFunction*;

PackPlanarFrameFunction PackPlanarFrame_Scalar, PackPlanarFrameUyvy_Scalar;

// One packed line from one row of each plane: for c = 0..chromaWidth-1 the bytes
// y[2c], u[c], y[2c + 1], v[c] (in the packing's order: U Y0 V Y1 for the Uyvy forms).
// chromaWidth is positive; writes exactly 4 x chromaWidth bytes.
using PackPlanarLineFunction = void(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                    int chromaWidth);
using PackPlanarLineFn = PackPlanarLineFunction*;

PackPlanarLineFunction PackPlanarLine_Scalar, PackPlanarLineUyvy_Scalar;

}  // namespace vp

#endif  // VP_KERNELS_PLANAR_PACK_PLANAR_FRAME_H
