// SPDX-License-Identifier: MIT
// The per-sample rule of the planar mode, scalar form: one sample of an odd (missing) row
// rebuilt from the previous, current and next planes of one component. It is used by the
// luma interpolation (five directions), the U interpolation and the V rebuild of the
// packing (three directions).
//
// A call rebuilds row y at column x. `prev`, `cur` and `next` point at sample (y, x) of
// their planes; `stride` is the distance between rows, the same for all three. The rule
// reads columns x - reach - 1 .. x + reach + 1 of cur rows y - 1 and y + 1 (reach 2 for
// luma, 1 for chroma), column x of cur and next rows y and y +- 1 and of prev rows y +- 1,
// and, with the checked margin only, column x of cur and next rows y +- 2.
#ifndef VP_KERNELS_PLANAR_PLANAR_RULE_H
#define VP_KERNELS_PLANAR_PLANAR_RULE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/byte_ops.h"

namespace vp {

// Columns at each end of a rebuilt row that get the plain average of the rows above and
// below, without the rule.
constexpr int kPlanarEdgeColumns = 4;

// How far the spatial prediction may move from the temporal average.
enum class PlanarMargin {
    kTemporal,  // the temporal margin alone (a row with no row two above it)
    kChecked,   // the temporal margin raised by the vertical-consistency (comb) check
};

namespace planar_rule {
// Internal linkage: a file built for a SIMD level that includes this header must not
// offer the linker its copy of the scalar rule.
namespace {

// Edge column of a rebuilt row: the average of the current rows above and below.
inline uint8_t EdgeSample(const uint8_t* cur, ptrdiff_t stride) { return Avg(cur[-stride], cur[stride]); }

// Half units of the comb check; 255 halves to 127 so that every value fits a signed byte.
inline int Half(int v) { return std::min((v + 1) >> 1, 127); }

// Spatial prediction over directions -reach..+reach. Direction j pairs sample x + j of the
// row above with sample x - j of the row below; its score is the saturated sum of three
// absolute differences around that pair. A direction wins only with a strictly lower score,
// the left side is examined first, and the outer direction needs a strictly lower score
// than the inner one on its side.
template <int kReach>
inline uint8_t SpatialPrediction(const uint8_t* above, const uint8_t* below) {
    static_assert(kReach == 1 || kReach == 2, "three or five directions");
    auto score = [&](int j) {
        uint8_t s = 0;
        for (int k = -1; k <= 1; ++k) s = AddSat(s, AbsDiff(above[j + k], below[-j + k]));
        return s;
    };
    auto predict = [&](int j) { return Avg(above[j], below[-j]); };

    const uint8_t s0 = score(0);
    const uint8_t sLeft = score(-1);
    if (sLeft < s0) {
        if (kReach == 2 && score(-2) < sLeft) return predict(-2);
        return predict(-1);
    }
    const uint8_t sRight = score(1);
    if (sRight < s0) {
        if (kReach == 2 && score(2) < sRight) return predict(2);
        return predict(1);
    }
    return predict(0);
}

template <int kReach>
inline uint8_t RuleSample(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, ptrdiff_t stride,
                          PlanarMargin margin) {
    const uint8_t* above = cur - stride;
    const uint8_t* below = cur + stride;
    const uint8_t sp = SpatialPrediction<kReach>(above, below);

    // Temporal average of the missing sample, and how much the three frames differ around it.
    const uint8_t d = Avg(cur[0], next[0]);
    const uint8_t t0 = static_cast<uint8_t>(AbsDiff(cur[0], next[0]) >> 1);
    const uint8_t t1 = Avg(AbsDiff(prev[-stride], above[0]), AbsDiff(prev[stride], below[0]));
    const uint8_t t2 = Avg(AbsDiff(next[-stride], above[0]), AbsDiff(next[stride], below[0]));
    const int m = std::max({t0, t1, t2});

    int bandHalfWidth = m;
    if (margin == PlanarMargin::kChecked) {
        // A comb: the temporal average above (or below) both vertical neighbours while a row
        // two away also lies above (below) its neighbour. The band then widens to let the
        // spatial prediction through.
        const int hd = Half(d);
        const int hu = Half(above[0]);
        const int hl = Half(below[0]);
        const int hb = Avg(cur[-2 * stride], next[-2 * stride]) >> 1;
        const int hf = Avg(cur[2 * stride], next[2 * stride]) >> 1;
        const int e1 = hd - hu, e2 = hd - hl, e3 = hb - hu, e4 = hf - hl;
        const int hi = std::max({e1, e2, std::min(e3, e4)});
        const int lo = std::min({e1, e2, std::max(e3, e4)});
        bandHalfWidth = 2 * std::max({Half(m), -hi, lo});
    }

    const uint8_t band = static_cast<uint8_t>(bandHalfWidth);
    return std::max(SubSat(d, band), std::min(AddSat(d, band), sp));
}

// The rows of the scalar plane interpolation (planar_plan.h), one sample at a time.
template <int kReach>
struct PlaneRows {
    static void CopyPlaneRows(const uint8_t* s, uint8_t* d, int64_t n) { std::memcpy(d, s, static_cast<size_t>(n)); }
    static void Edge(uint8_t* out, const uint8_t* cur, ptrdiff_t stride) {
        for (int x = 0; x < kPlanarEdgeColumns; ++x) out[x] = EdgeSample(cur + x, stride);
    }
    static void Inner(uint8_t* out, const uint8_t* prev, const uint8_t* cur, const uint8_t* next, int64_t count,
                      ptrdiff_t stride, bool) {
        for (int64_t x = 0; x < count; ++x) {
            out[x] = RuleSample<kReach>(prev + x, cur + x, next + x, stride, PlanarMargin::kChecked);
        }
    }
};

}  // namespace
}  // namespace planar_rule

}  // namespace vp

#endif  // VP_KERNELS_PLANAR_PLANAR_RULE_H
