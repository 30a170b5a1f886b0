// SPDX-License-Identifier: MIT
// BlockAdaptiveKernel: one frame of the block-motion adaptive mode. The even field is
// kept; the odd lines are rebuilt per unit of 16 bytes (8 pixels) and group of four odd
// lines after a comparison with the previous source frame held in `history`.
//
// A block moves when one of its four sums (two 8-byte SADs each, current against
// history, left or right part of the unit, lines 1+3 or 5+7 of the group) reaches
// kBlockMotionSum. A static block keeps its odd lines. In a moving block each odd line
// keeps its own bytes when it is close (both 8-byte SADs below kCloseSad) to the even
// line above or below while those differ by more than kEdgeSad over the unit, or when it
// has hardly changed (both 8-byte SADs against history below kStillSad); otherwise it
// gets the rounded average of the even lines around it.
//
// After the groups, the odd lines left (pairs = height / 2, by pairs mod 4):
//   1: the last odd line is kept.
//   2: the first is the average of its even neighbours, the last is kept.
//   3: the first and the last are kept, the middle one is averaged.
//   0: one block test per unit on the four lines; a moving block averages the first
//      three, and the last is always kept.
// For an odd height the last line (even) is the current frame's own line.
//
// The history holds the odd lines of the previous source frame only: odd line r in row
// r / 2, height / 2 rows of historyPitch bytes. Even lines are never compared, so a
// history of every line would give the same output at twice the traffic.
//
// Writes: the first 2 x width bytes of every destination line, and every history row
// with the odd source line as it came in. Each unit's source bytes are saved to the history after
// its tests have read the old ones and before its outputs are written, so with the
// destination the same frame as the source (same pitch) the history still holds the
// source, not the output.
#ifndef VP_KERNELS_TWO_FRAME_BLOCK_ADAPTIVE_H
#define VP_KERNELS_TWO_FRAME_BLOCK_ADAPTIVE_H

#include <cstdint>

namespace vp {

// A block sum at or above this marks the block as moving.
constexpr int kBlockMotionSum = 64;
// Even neighbours that differ by more than this over a unit form an edge.
constexpr int kEdgeSad = 768;
// An odd line closer than this (each part) to an even neighbour follows the edge.
constexpr int kCloseSad = 32;
// An odd line closer than this (each part) to the previous frame has not changed.
constexpr int kStillSad = 10;
// Bytes per unit, and pixels per unit.
constexpr int kBlockUnitBytes = 16;
constexpr int kBlockUnitPixels = 8;
// The fewest lines the kernel handles: one block of four odd lines.
constexpr int kBlockMinHeight = 8;

// Preconditions (not checked): the mode's geometry (deinterlace/mode_geometry.h); `history` holds
// height / 2 rows of historyPitch bytes (|historyPitch| >= 2 x width) that do not overlap
// the frames. Source and destination may have any pitch and alignment, and may be the
// same frame with the same pitch.
using BlockAdaptiveFunction = void(uint8_t* dst, uint8_t* history, const uint8_t* src, int width, int height,
                                   int srcPitch, int dstPitch, int historyPitch);
using BlockAdaptiveFn = BlockAdaptiveFunction*;

BlockAdaptiveFunction BlockAdaptiveKernel_Scalar;

}  // namespace vp

#endif  // VP_KERNELS_TWO_FRAME_BLOCK_ADAPTIVE_H
