// SPDX-License-Identifier: MIT
// The frame plans of the planar kernels, written once for both twins: the plane split,
// the row plan of the luma and U interpolation, and the line-pair plan of the packing.
// A twin supplies the rows as a type with static functions:
//   split:        SplitLine(line, yRow, uRow, vRow, width), Copy(s, d, n);
//   interpolate:  CopyPlaneRows(s, d, n), Edge(out, cur, stride) for four edge columns,
//                 Inner(out, prev, cur, next, count, stride, fetchAhead) for the columns
//                 between them;
//   pack:         PackEdge(pair, c) for pixel pairs c .. c + 3, PackInner<margin>(pair,
//                 from, to) for the pixel pairs between the edges, Copy(s, d, n).
// fetchAhead tells a twin that the rows its successor reads first lie inside the planes.
#ifndef VP_KERNELS_PLANAR_PLANAR_PLAN_H
#define VP_KERNELS_PLANAR_PLANAR_PLAN_H

#include <cstdint>

#include "common/frame_size.h"
#include "kernels/planar/planar_rule.h"
#include "kernels/planar/split_packed_frame.h"

namespace vp {

// Rows of width pixels into the three planes; then the last two packed lines, whole,
// after the V plane. A span makes its own rows, and the tail when it reaches the end.
template <typename Rows>
void SplitPlan(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height, int sourcePitch,
               LineSpan lines) {
    const int64_t lumaWidth = width;
    const int64_t chromaWidth = width / 2;
    const int first = lines.begin > 0 ? lines.begin : 0;
    const int end = lines.end < height ? lines.end : height;
    // The source's lines are read in the order they lie in memory: a bottom-up frame from
    // its last line up, which the processor's prefetchers follow as they do a top-down one.
    const bool bottomUp = sourcePitch < 0;
    for (int k = first; k < end; ++k) {
        const int i = bottomUp ? first + end - 1 - k : k;
        Rows::SplitLine(LineAt(source, i, sourcePitch), y + i * lumaWidth, u + i * chromaWidth, v + i * chromaWidth,
                        width);
    }
    if (lines.end < height) return;
    uint8_t* tail = v + PlaneTailOffset(width, height);
    const int64_t lineBytes = LineBytes(width);
    Rows::Copy(LineAt(source, height - 2, sourcePitch), tail, lineBytes);
    Rows::Copy(LineAt(source, height - 1, sourcePitch), tail + lineBytes, lineBytes);
}

// The first line pair k >= 1 whose even line 2k lies in the span.
inline int FirstPairAfterZero(LineSpan lines) { return lines.begin > 2 ? (lines.begin + 1) >> 1 : 1; }

// s = width rounded down to a multiple of 8 is the row stride of all four planes.
inline int64_t PlaneStride(int width) { return static_cast<int64_t>(width) & ~int64_t{7}; }
inline bool IsInterpolablePlane(int64_t stride, int height) { return stride >= 16 && height >= 4; }

// Rows 0 and 1 and, for k = 1 .. height / 2 - 2, row 2k are copies of the current plane;
// row 2k + 1 is rebuilt: the edge columns averaged, the rest by the rule with the checked
// margin. No other row is written. A plane narrower than 16 or lower than 4 rows is left
// untouched. A span makes the rows 2k, 2k + 1 whose 2k it holds.
template <typename Rows>
void InterpolatePlanePlan(uint8_t* result, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                          int width, int height, LineSpan lines) {
    const int64_t s = PlaneStride(width);
    if (!IsInterpolablePlane(s, height)) return;
    constexpr int64_t kEdge = kPlanarEdgeColumns;
    if (lines.Holds(0)) Rows::CopyPlaneRows(current, result, 2 * s);
    const int64_t last = (height >> 1) - 2;
    for (int64_t k = FirstPairAfterZero(lines); k <= last && 2 * k < lines.end; ++k) {
        const int64_t even = 2 * k * s, odd = even + s;
        Rows::CopyPlaneRows(current + even, result + even, s);
        Rows::Edge(result + odd, current + odd, s);
        Rows::Inner(result + odd + kEdge, previous + odd + kEdge, current + odd + kEdge, next + odd + kEdge,
                    s - 2 * kEdge, s, 2 * k + 5 < height);
        Rows::Edge(result + odd + s - kEdge, current + odd + s - kEdge, s);
    }
}

// The planes of destination lines r (even) and r + 1 (odd) of the packing.
struct PackLinePair {
    uint8_t* evenLine;
    uint8_t* oddLine;
    const uint8_t* yEven;  // result rows r and r + 1 (2e samples each)
    const uint8_t* yOdd;
    const uint8_t* uEven;  // result rows r and r + 1 (e samples each)
    const uint8_t* uOdd;
    const uint8_t* vAbove;  // current V rows r and r + 2
    const uint8_t* vBelow;
    const uint8_t* vPrevious;  // V row r + 1 of the three frames
    const uint8_t* vCurrent;
    const uint8_t* vNext;
    int64_t e;  // samples per chroma row
    bool fetchAhead;
};

// One line pair: pixel pairs 0..3 and e-4..e-1 with the odd V averaged from the rows
// above and below, the pairs between with the odd V rebuilt under kMargin.
template <typename Rows, PlanarMargin kMargin>
void PackPairPlan(const PackLinePair& pair) {
    Rows::PackEdge(pair, 0);
    Rows::template PackInner<kMargin>(pair, kPlanarEdgeColumns, pair.e - kPlanarEdgeColumns);
    Rows::PackEdge(pair, pair.e - kPlanarEdgeColumns);
}

// Lines 0 and 1, then the pairs 2k, 2k + 1 up to k = height / 2 - 2 (pack_planar_frame.h),
// then the two tail lines of `current`. A span makes the pairs whose even line it holds,
// and the tail when it reaches the end.
template <typename Rows>
void PackPlanarFramePlan(uint8_t* destination, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                         const uint8_t* lumaResult, const uint8_t* chromaResult, int chromaWidth, int height,
                         int destinationPitch, LineSpan lines) {
    const int64_t e = chromaWidth & ~7;
    const auto pair = [&](int64_t r) {
        const int64_t odd = (r + 1) * e;
        return PackLinePair{LineAt(destination, r, destinationPitch),
                            LineAt(destination, r + 1, destinationPitch),
                            lumaResult + r * 2 * e,
                            lumaResult + (r + 1) * 2 * e,
                            chromaResult + r * e,
                            chromaResult + odd,
                            current + r * e,
                            current + (r + 2) * e,
                            previous + odd,
                            current + odd,
                            next + odd,
                            e,
                            r + 4 < height};
    };
    // Line 1 has no row two above it: its V takes the temporal margin alone.
    if (lines.Holds(0)) PackPairPlan<Rows, PlanarMargin::kTemporal>(pair(0));
    const int last = height / 2 - 2;
    for (int k = FirstPairAfterZero(lines); k <= last && 2 * k < lines.end; ++k) {
        PackPairPlan<Rows, PlanarMargin::kChecked>(pair(2 * k));
    }
    if (lines.end < height) return;
    const uint8_t* tail = current + static_cast<int64_t>(height) * e;
    Rows::Copy(tail, LineAt(destination, height - 2, destinationPitch), 4 * e);
    Rows::Copy(tail + 4 * e, LineAt(destination, height - 1, destinationPitch), 4 * e);
}

}  // namespace vp

#endif  // VP_KERNELS_PLANAR_PLANAR_PLAN_H
