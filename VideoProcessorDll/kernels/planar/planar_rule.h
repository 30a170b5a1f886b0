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

// Edge column of a rebuilt row: the average of the current rows above and below.
inline uint8_t EdgeRuleSample(const uint8_t* cur, ptrdiff_t stride) { return Avg(cur[-stride], cur[stride]); }

namespace planar_rule {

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

// Row plan of a whole plane, shared by the luma and U interpolation. s = width rounded down
// to a multiple of 8 is the row stride of all four planes. Rows 0 and 1 and, for
// k = 1 .. height / 2 - 2, row 2k are copies of the current plane; row 2k + 1 is rebuilt:
// the edge columns averaged, the rest by the rule with the checked margin. No other row is
// written. A plane narrower than 16 or lower than 4 rows is left untouched.
inline int64_t PlaneStride(int width) { return static_cast<int64_t>(width) & ~int64_t{7}; }
inline bool IsInterpolablePlane(int64_t stride, int height) { return stride >= 16 && height >= 4; }

// Calls copyRows(first, count) for the rows copied from the current plane and rebuildRow(y)
// for each rebuilt row, in row order.
template <typename CopyRows, typename RebuildRow>
void FollowRowPlan(int height, CopyRows copyRows, RebuildRow rebuildRow) {
    copyRows(int64_t{0}, int64_t{2});
    for (int64_t k = 1; k <= (height >> 1) - 2; ++k) {
        copyRows(2 * k, int64_t{1});
        rebuildRow(2 * k + 1);
    }
}

template <int kReach>
void InterpolatePlane(uint8_t* result, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                      int width, int height) {
    const int64_t s = PlaneStride(width);
    if (!IsInterpolablePlane(s, height)) return;
    FollowRowPlan(
        height,
        [&](int64_t first, int64_t count) {
            std::memcpy(result + first * s, current + first * s, static_cast<size_t>(count * s));
        },
        [&](int64_t y) {
            for (int64_t x = 0; x < s; ++x) {
                const int64_t at = y * s + x;
                const bool edge = x < kPlanarEdgeColumns || x >= s - kPlanarEdgeColumns;
                result[at] = edge ? EdgeRuleSample(current + at, s)
                                  : RuleSample<kReach>(previous + at, current + at, next + at, s,
                                                       PlanarMargin::kChecked);
            }
        });
}

}  // namespace planar_rule

// Rebuilt luma sample (five directions, checked margin) of row y at column x; see above.
inline uint8_t LumaRuleSample(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, ptrdiff_t stride) {
    return planar_rule::RuleSample<2>(prev, cur, next, stride, PlanarMargin::kChecked);
}

// Rebuilt chroma sample (three directions) of row y at column x; see above. With
// PlanarMargin::kTemporal rows y +- 2 are not read (row 1 has no row two above).
inline uint8_t ChromaRuleSample(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, ptrdiff_t stride,
                                PlanarMargin margin) {
    return planar_rule::RuleSample<1>(prev, cur, next, stride, margin);
}

}  // namespace vp

#endif  // VP_KERNELS_PLANAR_PLANAR_RULE_H
