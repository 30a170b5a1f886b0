// SPDX-License-Identifier: MIT
// Scalar pieces of the motion-compensated rule shared by its scalar twins: the sample
// of a row at a displacement in half pixels.
#ifndef VP_KERNELS_MOTION_MOTION_RULE_H
#define VP_KERNELS_MOTION_MOTION_RULE_H

#include <cstdint>

namespace vp {
namespace motion_rule {

// Sample x of `row` displaced by s half pixels: the sample x + s/2 for even s, else the
// rounded average of samples x + f and x + f + 1 with f = s >> 1 (floored).
inline int Sample(const uint8_t* row, int64_t x, int s) {
    if ((s & 1) == 0) return row[x + s / 2];
    const int f = s >> 1;
    return (row[x + f] + row[x + f + 1] + 1) >> 1;
}

inline int Abs(int v) { return v < 0 ? -v : v; }
inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace motion_rule
}  // namespace vp

#endif  // VP_KERNELS_MOTION_MOTION_RULE_H
