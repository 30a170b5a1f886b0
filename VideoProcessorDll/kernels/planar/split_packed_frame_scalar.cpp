// SPDX-License-Identifier: MIT
// Scalar SplitPackedFrame: the split plan with rows byte by byte. Pixel x of line i gives
// Y[i][x] = L[2x]; pixel pair c gives U[i][c] = L[4c + 1] and V[i][c] = L[4c + 3].
#include "kernels/planar/split_packed_frame.h"

#include "kernels/planar/planar_plan.h"
#include "kernels/scalar_rows.h"

namespace vp {
namespace {

struct SplitRows : scalar::LineRows {
    static void SplitLine(const uint8_t* line, uint8_t* yRow, uint8_t* uRow, uint8_t* vRow, int width) {
        for (int64_t x = 0; x < width; ++x) yRow[x] = line[2 * x];
        for (int64_t c = 0; c < width / 2; ++c) {
            uRow[c] = line[4 * c + 1];
            vRow[c] = line[4 * c + 3];
        }
    }
};

}  // namespace

void SplitPackedFrame_Scalar(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                             int sourcePitch, LineSpan lines) {
    SplitPlan<SplitRows>(source, y, u, v, width, height, sourcePitch, lines);
}

}  // namespace vp
