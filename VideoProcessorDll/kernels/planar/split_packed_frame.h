// SPDX-License-Identifier: MIT
// SplitPackedFrame: one packed 4:2:2 frame into the three planes of the planar mode, a
// form per packing (kernels/packing.h; the Uyvy forms take U Y0 V Y1 frames). Y gets the
// luma bytes (row i at i x width), U and V the chroma bytes of each pixel pair
// (row i at i x width / 2), and the V buffer, right after its plane, two tail lines: exact
// copies of packed lines height - 2 and height - 1.
//
// Reads the first 2 x width bytes of each source line and nothing else; writes every byte
// of the three planes and both tail lines and nothing else, so the source may be the
// frame the caller later writes its output into.
//
// Preconditions (not checked): width a positive multiple of 16, height at least 2, the
// planes not overlapping the source. Y holds width x height bytes, U (width x height) / 2
// and V (width x height) / 2 + 4 x width. No alignment is needed.
#ifndef VP_KERNELS_PLANAR_SPLIT_PACKED_FRAME_H
#define VP_KERNELS_PLANAR_SPLIT_PACKED_FRAME_H

#include <cstdint>

#include "common/frame_size.h"

namespace vp {

using SplitPackedFrameFunction = void(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width,
                                      int height, int sourcePitch, LineSpan lines);
using SplitPackedFrameFn = SplitPackedFrameFunction*;

SplitPackedFrameFunction SplitPackedFrame_Scalar, SplitPackedFrameUyvy_Scalar;

// Byte offset of the first tail line in a V buffer: the V plane's size.
inline int64_t PlaneTailOffset(int width, int height) {
    return static_cast<int64_t>(width / 2) * height;
}

}  // namespace vp

#endif  // VP_KERNELS_PLANAR_SPLIT_PACKED_FRAME_H
