// SPDX-License-Identifier: MIT
// Whole-line rows of the scalar twins, byte by byte: the rows the frame plans call for
// lines they copy or average. Internal linkage (an unnamed namespace), so that a file
// built for a SIMD level never offers the linker a vectorised copy of them.
#ifndef VP_KERNELS_SCALAR_ROWS_H
#define VP_KERNELS_SCALAR_ROWS_H

#include <cstdint>

#include "common/byte_ops.h"

namespace vp {
namespace scalar {
namespace {

struct LineRows {
    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) {
        for (int64_t x = 0; x < n; ++x) d[x] = s[x];
    }
    static void Average(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t n) {
        for (int64_t x = 0; x < n; ++x) d[x] = Avg(a[x], b[x]);
    }
};

}  // namespace
}  // namespace scalar
}  // namespace vp

#endif  // VP_KERNELS_SCALAR_ROWS_H
