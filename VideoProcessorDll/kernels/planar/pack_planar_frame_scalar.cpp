// Scalar PackPlanarFrame and PackPlanarLine, byte by byte: each pixel pair c of a line
// written from planes gets Y[2c], U[c], Y[2c + 1] and its V sample; the last two lines
// are the current frame's tail lines.
#include "common/frame_size.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/planar_rule.h"

namespace vp {
namespace {

// V sample c of odd row y (planes of e samples a row): the line average in the edge
// columns, the chroma rule inside. Line 1 has no row two above it, so it takes the
// temporal margin alone.
uint8_t RebuiltV(const uint8_t* previous, const uint8_t* current, const uint8_t* next, int64_t e, int64_t y,
                 int64_t c) {
    const int64_t at = y * e + c;
    if (c < kPlanarEdgeColumns || c >= e - kPlanarEdgeColumns) return EdgeRuleSample(current + at, e);
    return ChromaRuleSample(previous + at, current + at, next + at, e,
                            y == 1 ? PlanarMargin::kTemporal : PlanarMargin::kChecked);
}

}  // namespace

void PackPlanarFrame_Scalar(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                            const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                            int chromaWidth, int height, int destinationPitch) {
    const int64_t e = chromaWidth & ~7;
    // Lines 0 and 1, then the pairs 2k, 2k + 1 up to k = height / 2 - 2.
    const int64_t lastPlaneLine = 2 * static_cast<int64_t>(height / 2) - 3;
    for (int64_t r = 0; r <= lastPlaneLine; ++r) {
        uint8_t* line = LineAt(destination, r, destinationPitch);
        const uint8_t* y = lumaResult + r * 2 * e;
        const uint8_t* u = chromaResult + r * e;
        for (int64_t c = 0; c < e; ++c) {
            line[4 * c] = y[2 * c];
            line[4 * c + 1] = u[c];
            line[4 * c + 2] = y[2 * c + 1];
            line[4 * c + 3] = (r & 1) ? RebuiltV(previous, current, next, e, r, c) : current[r * e + c];
        }
    }
    const uint8_t* tail = current + static_cast<int64_t>(height) * e;
    for (int t = 0; t < 2; ++t) {
        uint8_t* line = LineAt(destination, height - 2 + t, destinationPitch);
        for (int64_t b = 0; b < 4 * e; ++b) line[b] = tail[t * 4 * e + b];
    }
}

void PackPlanarLine_Scalar(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    for (int64_t c = 0; c < chromaWidth; ++c) {
        line[4 * c] = y[2 * c];
        line[4 * c + 1] = u[c];
        line[4 * c + 2] = y[2 * c + 1];
        line[4 * c + 3] = v[c];
    }
}

}  // namespace vp
