// SPDX-License-Identifier: MIT
// SplitMotionFrame: one packed 4:2:2 frame into the six field planes of the
// motion-compensated mode (motion_fields.h); a form per packing (kernels/packing.h),
// the byte numbers below those of YUYV, the Uyvy form's U Y0 V Y1 bytes taken alike.
//
// For every source line i, with p = i & 1 and r = i >> 1: row r of y[p] gets the luma
// bytes of the line (sample x = byte 2x), rows r of u[p] and v[p] the U and V bytes of
// each pixel pair (sample c = bytes 4c + 1 and 4c + 3). Then every row of every plane
// gets its margins: columns -kMotionMarginColumns..-1 the row's sample 0, columns
// w..w + kMotionMarginColumns - 1 its sample w - 1; and every plane its margin rows:
// kMotionMarginRows copies of its first row above it and as many of its last row below
// it, each copy covering the row's margins too.
//
// Reads the first 2 x width bytes of each source line and nothing else; writes nothing
// outside those rows and margins, so the source may be the frame the caller writes its
// output into later. Preconditions (not checked): g from GetMotionGeometry, width even
// and at least 16, height at least 6, the planes not overlapping the source. No
// alignment is needed.
#ifndef VP_KERNELS_MOTION_SPLIT_MOTION_FRAME_H
#define VP_KERNELS_MOTION_SPLIT_MOTION_FRAME_H

#include <cstdint>

#include "common/frame_size.h"
#include "kernels/motion/motion_fields.h"

namespace vp {

using SplitMotionFrameFn = void (*)(const uint8_t* source, int sourcePitch, const MotionGeometry& g,
                                    const MotionFrame& planes, LineSpan lines);

void SplitMotionFrame_Scalar(const uint8_t* source, int sourcePitch, const MotionGeometry& g,
                             const MotionFrame& planes, LineSpan lines);
void SplitMotionFrameUyvy_Scalar(const uint8_t* source, int sourcePitch, const MotionGeometry& g,
                                 const MotionFrame& planes, LineSpan lines);

}  // namespace vp

#endif  // VP_KERNELS_MOTION_SPLIT_MOTION_FRAME_H
