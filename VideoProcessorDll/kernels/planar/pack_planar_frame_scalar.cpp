// SPDX-License-Identifier: MIT
// Scalar PackPlanarFrame and PackPlanarLine, byte by byte: the packing's line-pair plan
// with rows where each pixel pair c gets Y[2c], U[c], Y[2c + 1] and its V sample, in the
// order of the packing: Y0 U Y1 V, or U Y0 V Y1.
#include "kernels/planar/pack_planar_frame.h"

#include "common/byte_ops.h"
#include "kernels/packing.h"
#include "kernels/planar/planar_plan.h"
#include "kernels/planar/planar_rule.h"
#include "kernels/scalar_rows.h"

namespace vp {
namespace {

template <Packing kPacking>
void PackPixelPair(uint8_t* line, const uint8_t* y, const uint8_t* u, int64_t c, uint8_t v) {
    using B = PairBytes<kPacking>;
    line[4 * c + B::kY0] = y[2 * c];
    line[4 * c + B::kU] = u[c];
    line[4 * c + B::kY1] = y[2 * c + 1];
    line[4 * c + B::kV] = v;
}

template <Packing kPacking>
struct PackRows : scalar::LineRows {
    // V of the even line is the current frame's own sample; V of the odd line the
    // average of the current rows above and below.
    static void PackEdge(const PackLinePair& p, int64_t first) {
        for (int64_t c = first; c < first + kPlanarEdgeColumns; ++c) {
            PackPixelPair<kPacking>(p.evenLine, p.yEven, p.uEven, c, p.vAbove[c]);
            PackPixelPair<kPacking>(p.oddLine, p.yOdd, p.uOdd, c, planar_rule::EdgeSample(p.vCurrent + c, p.e));
        }
    }

    // V of the odd line rebuilt by the chroma rule (three directions) under kMargin.
    template <PlanarMargin kMargin>
    static void PackInner(const PackLinePair& p, int64_t from, int64_t to) {
        for (int64_t c = from; c < to; ++c) {
            PackPixelPair<kPacking>(p.evenLine, p.yEven, p.uEven, c, p.vAbove[c]);
            PackPixelPair<kPacking>(p.oddLine, p.yOdd, p.uOdd, c,
                          planar_rule::RuleSample<1>(p.vPrevious + c, p.vCurrent + c, p.vNext + c, p.e, kMargin));
        }
    }
};

}  // namespace

void PackPlanarFrame_Scalar(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                            const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                            int chromaWidth, int height, int destinationPitch, LineSpan lines) {
    PackPlanarFramePlan<PackRows<Packing::kYuyv>>(destination, previous, current, next, lumaResult, chromaResult,
                                                  chromaWidth, height, destinationPitch, lines);
}

void PackPlanarFrameUyvy_Scalar(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                                const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                                int chromaWidth, int height, int destinationPitch, LineSpan lines) {
    PackPlanarFramePlan<PackRows<Packing::kUyvy>>(destination, previous, current, next, lumaResult, chromaResult,
                                                  chromaWidth, height, destinationPitch, lines);
}

void PackPlanarLine_Scalar(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    for (int64_t c = 0; c < chromaWidth; ++c) PackPixelPair<Packing::kYuyv>(line, y, u, c, v[c]);
}

void PackPlanarLineUyvy_Scalar(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                               int chromaWidth) {
    for (int64_t c = 0; c < chromaWidth; ++c) PackPixelPair<Packing::kUyvy>(line, y, u, c, v[c]);
}

}  // namespace vp
