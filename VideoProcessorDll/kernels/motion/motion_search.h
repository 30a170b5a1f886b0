// SPDX-License-Identifier: MIT
// SearchMotionField: the vectors of one made-up luma field, one per block of 8 pixels by
// 4 made-up lines, in raster order.
//
// The cost of a vector v = (vx2, vy) for a block is the sum over its pixels (x, row j)
// of |smp(before, j - vy/2, -vx2) - smp(after, j + vy/2, vx2)| plus 2 (|vx2| + |vy|),
// where smp(plane, row, s) is the row's sample x + s/2 for even s and the rounded
// average of samples x + f and x + f + 1, f = s >> 1, for odd s. A block at the right or
// bottom edge sums only its pixels inside the field. Candidates, each tried in this
// order and taken only when its cost is strictly below the best so far: (0, 0); the
// left, up and up-right blocks' vectors of this field (as stored after the guard); the
// same block's and the block below's raw results of the previous field. Then one round
// of steps from the best so far (a step taken moves the centre of the steps after it):
// vx2 - 1, + 1, - 2, + 2, - 4, + 4, then vy - 2, + 2, each skipped when outside vx2
// -32..32, vy -6..6. Candidates that do not exist (outside the grid) are skipped.
// The best vector is the block's raw result. The guard then stores (0, 0) as the block's
// vector when the best cost exceeds kMotionGuardCost, or when the best is not (0, 0)
// and its kept cost exceeds kMotionGuard3Cost, else the raw result. The kept cost of v:
// the sum over the block's pixels of |before2[j - vy][x - vx2] - kept[j][x]| +
// |after2[j + vy][x + vx2] - kept[j][x]| (fields k - 2 and k + 2 along 2v against the
// kept line above each made-up line). A block is trusted when its stored vector is not
// (0, 0) and its kept cost is at most kMotionTrustCost.
//
// Reads rows -3..lines + 2 and columns -20..width + 24 of before and after, rows
// -6..lines + 5 and columns -32..width + 39 of kept, before2 and after2 (inside their
// margins) and the raw results; writes every entry of `vectors`, `raw` and `trusted`
// and nothing else. A block's raw entry is read (for itself and the block above) before it is
// written, so one buffer holds the previous field's results and receives this field's.
// Preconditions (not checked): planes split by SplitMotionFrame, width at least 16,
// lines at least 3, the buffers blocksPerRow x blockRows entries. No alignment is needed.
//
// Several threads may share one field, each call searching its own block rows: a block
// then waits until the row above has searched the blocks its candidates read (up to the
// up-right one), and publishes its own, so that every vector is the one of a single
// search in raster order; the block below's raw result is read before its row writes it.
#ifndef VP_KERNELS_MOTION_MOTION_SEARCH_H
#define VP_KERNELS_MOTION_MOTION_SEARCH_H

#include <climits>
#include <cstdint>

#include "kernels/motion/motion_fields.h"

namespace vp {

// The blocks of one block row searched so far, padded to a cache line's size, so that
// rows searched on different threads share no line when the array is 64-byte aligned.
struct MotionRowProgress {
    int32_t blocks;
    int32_t padding[15];
};

struct MotionSearchField {
    const uint8_t* before;  // luma plane of field k - 1 (the made-up parity), sample 0 of row 0
    const uint8_t* after;   // luma plane of field k + 1
    const uint8_t* kept;    // luma plane of field k (the kept parity)
    const uint8_t* before2; // luma plane of field k - 2
    const uint8_t* after2;  // luma plane of field k + 2
    int64_t pitch;          // of all five planes
    int width;              // samples per row
    int lines;              // rows of the field: the made-up lines
    int blocksPerRow;
    int blockRows;
    MotionVector* vectors;  // written: each block's vector after the guard
    MotionVector* raw;      // read: the previous field's raw results; written: this field's
    uint8_t* trusted;       // written: 1 where the stored vector is trusted, else 0
    // The block rows this call searches (clamped to blockRows).
    int firstBlockRow = 0;
    int endBlockRow = INT_MAX;
    // Null when one call searches the whole field; else the blocks of each block row
    // searched so far, blockRows entries, the rows before firstBlockRow searched or
    // being searched by other calls.
    MotionRowProgress* progress = nullptr;
};

using SearchMotionFieldFn = void (*)(const MotionSearchField& field);

void SearchMotionField_Scalar(const MotionSearchField& field);

}  // namespace vp

#endif  // VP_KERNELS_MOTION_MOTION_SEARCH_H
