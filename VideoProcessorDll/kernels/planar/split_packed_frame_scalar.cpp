// SPDX-License-Identifier: MIT
// Scalar SplitPackedFrame: the split plan with rows byte by byte. Pixel x of line i gives
// Y[i][x] = L[2x + l], with l = 0 in YUYV and 1 in UYVY; pixel pair c gives U[i][c] and
// V[i][c] from the pair's U and V bytes: L[4c + 1] and L[4c + 3] in YUYV, L[4c] and
// L[4c + 2] in UYVY.
#include "kernels/planar/split_packed_frame.h"

#include "kernels/packing.h"
#include "kernels/planar/planar_plan.h"
#include "kernels/scalar_rows.h"

namespace vp {
namespace {

template <Packing kPacking>
struct SplitRows : scalar::LineRows {
    using B = PairBytes<kPacking>;
    static void SplitLine(const uint8_t* line, uint8_t* yRow, uint8_t* uRow, uint8_t* vRow, int width) {
        for (int64_t x = 0; x < width; ++x) yRow[x] = line[2 * x + B::kLuma];
        for (int64_t c = 0; c < width / 2; ++c) {
            uRow[c] = line[4 * c + B::kU];
            vRow[c] = line[4 * c + B::kV];
        }
    }
};

}  // namespace

void SplitPackedFrame_Scalar(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                             int sourcePitch, LineSpan lines) {
    SplitPlan<SplitRows<Packing::kYuyv>>(source, y, u, v, width, height, sourcePitch, lines);
}

void SplitPackedFrameUyvy_Scalar(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                                 int sourcePitch, LineSpan lines) {
    SplitPlan<SplitRows<Packing::kUyvy>>(source, y, u, v, width, height, sourcePitch, lines);
}

}  // namespace vp
