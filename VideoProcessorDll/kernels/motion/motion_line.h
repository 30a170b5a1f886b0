// SPDX-License-Identifier: MIT
// InterpolateMotionLine: one made-up line of one plane of the motion-compensated mode,
// from the five fields around its time (docs/motion-compensated.md has the rule).
//
// The made-up line lies between rows j and j + 1 of the kept field k. The inputs are row
// pointers into field planes (motion_fields.h); rows above and below are reached by the
// pitch, since the planes' margin rows stand for the clamped lines:
// - own: field k, row j (frame line y - 1); own - pitch, own + pitch and own + 2 pitch
//   are frame lines y - 3, y + 1 and y + 3;
// - before, after: fields k - 1 and k + 1 (the made-up parity), the row of frame line y;
// - before2, after2: fields k - 2 and k + 2 (the kept parity), row j (frame line y - 1).
// `vectors` holds the vector of each block of `blockWidth` pixels on this line (8 for
// luma, 4 for chroma, whose vectors HalveMotionVectors makes); null means the zero vector
// everywhere. `trusted` holds, for the same blocks, whether the gate weighs the fields
// along the vector (the search's trust). The SIMD levels read the entries of whole groups
// of 8 pixels: for a line of 4-pixel blocks, one entry past the line's last block.
//
// First the edge direction of every pixel into directions[0..width-1] (entries -1 and
// width are set to 0 first), then every pixel of the line into out[0..width-1].
// Reads up to 33 columns and 7 rows beyond the planes' edges (SIMD levels, whose last
// vectors of a line overrun its end, up to 47 columns), inside their margins;
// writes out[0..width + kMotionLineSlack - 1] and directions[-kMotionLineSlack..width +
// kMotionLineSlack - 1] at most and nothing else. Preconditions (not checked): width at
// least 8, the pointers inside planes split by SplitMotionFrame, out and directions not
// overlapping any plane. No alignment is needed.
#ifndef VP_KERNELS_MOTION_MOTION_LINE_H
#define VP_KERNELS_MOTION_MOTION_LINE_H

#include <cstdint>

#include "kernels/motion/motion_fields.h"

namespace vp {

struct MotionLine {
    uint8_t* out;
    const uint8_t* own;
    const uint8_t* before;
    const uint8_t* after;
    const uint8_t* before2;
    const uint8_t* after2;
    int64_t pitch;
    int width;
    const MotionVector* vectors;  // blocks of this line, or null for the zero vector
    const uint8_t* trusted;       // the blocks' trust (with vectors; unread when vectors is null)
    int8_t* directions;           // scratch, entries -kMotionLineSlack..width + kMotionLineSlack - 1
    int blockWidth = kMotionBlockWidth;  // pixels per entry of vectors: kMotionBlockWidth or kMotionChromaBlockWidth
};

using InterpolateMotionLineFn = void (*)(const MotionLine& line);

void InterpolateMotionLine_Scalar(const MotionLine& line);

}  // namespace vp

#endif  // VP_KERNELS_MOTION_MOTION_LINE_H
