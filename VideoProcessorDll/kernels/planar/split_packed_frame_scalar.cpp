// Scalar SplitPackedFrame, byte by byte: pixel x of line i gives Y[i][x] = L[2x]; pixel
// pair c gives U[i][c] = L[4c + 1] and V[i][c] = L[4c + 3]. Lines height - 2 and
// height - 1 are then copied whole after the V plane.
#include "common/frame_size.h"
#include "kernels/planar/split_packed_frame.h"

namespace vp {

void SplitPackedFrame_Scalar(const uint8_t* source, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                             int sourcePitch) {
    const int64_t lumaWidth = width;
    const int64_t chromaWidth = width / 2;
    for (int i = 0; i < height; ++i) {
        const uint8_t* line = LineAt(source, i, sourcePitch);
        uint8_t* yRow = y + i * lumaWidth;
        uint8_t* uRow = u + i * chromaWidth;
        uint8_t* vRow = v + i * chromaWidth;
        for (int64_t x = 0; x < lumaWidth; ++x) yRow[x] = line[2 * x];
        for (int64_t c = 0; c < chromaWidth; ++c) {
            uRow[c] = line[4 * c + 1];
            vRow[c] = line[4 * c + 3];
        }
    }
    uint8_t* tail = v + PlaneTailOffset(width, height);
    const int64_t lineBytes = LineBytes(width);
    for (int t = 0; t < 2; ++t) {
        const uint8_t* line = LineAt(source, height - 2 + t, sourcePitch);
        for (int64_t b = 0; b < lineBytes; ++b) tail[t * lineBytes + b] = line[b];
    }
}

}  // namespace vp
