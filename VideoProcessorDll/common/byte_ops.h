// SPDX-License-Identifier: MIT
// Unsigned byte arithmetic shared by every scalar kernel: rounded average, saturating
// add and subtract, absolute difference.
#ifndef VP_COMMON_BYTE_OPS_H
#define VP_COMMON_BYTE_OPS_H

#include <cstdint>

namespace vp {

inline uint8_t Avg(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }
inline uint8_t AddSat(uint8_t a, uint8_t b) {
    const int s = a + b;
    return static_cast<uint8_t>(s > 255 ? 255 : s);
}
inline uint8_t SubSat(uint8_t a, uint8_t b) { return static_cast<uint8_t>(a > b ? a - b : 0); }
inline uint8_t AbsDiff(uint8_t a, uint8_t b) { return static_cast<uint8_t>(a > b ? a - b : b - a); }

}  // namespace vp

#endif  // VP_COMMON_BYTE_OPS_H
