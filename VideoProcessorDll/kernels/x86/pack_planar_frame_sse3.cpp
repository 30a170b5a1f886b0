// SPDX-License-Identifier: MIT
// SSE3 PackPlanarFrame and PackPlanarLine, both packings: the packing's line-pair plan with rows that
// pack 16 chroma columns per step from column 4, one step of 8 when the inner width is
// not a multiple of 16, and 4 pixel pairs at each edge. U and V are interleaved with
// byte unpacks, then Y with them; all loads and stores are unaligned. PackPlanarLine packs
// the pairs after its last run of 4 one by one.
#include "common/frame_size.h"
#include "kernels/planar/planar_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/pack_planar_frame_sse3.h"
#include "kernels/x86/planar_rule_sse3.h"

namespace vp {
namespace {

using x86::Xmm;
using x86::Xmm4;
using x86::Xmm8;
using x86::pack::Pack16;
using x86::pack::Pack4;
using x86::pack::Pack8;

// Stores are streamed (kStream, every line 16-byte aligned) or plain unaligned ones;
// every store of a line lies at a multiple of 16 bytes from its start.
template <Packing kPacking, bool kStream>
struct PackRows : x86::LineRows<kStream, Xmm> {
    static void PackEdge(const PackLinePair& p, int64_t c) { x86::pack::PackEdgePair<kPacking, kStream>(p, c); }

    template <PlanarMargin kMargin>
    static void PackInner(const PackLinePair& p, int64_t from, int64_t to) {
        const int64_t e = p.e;
        int64_t c = from;
        for (; c + 16 <= to; c += 16) {
            // The rows the next line pair reads first are fetched while this pair is packed.
            if (p.fetchAhead) {
                x86::Prefetch(p.yOdd + 4 * e + 2 * c);
                x86::Prefetch(p.yOdd + 6 * e + 2 * c);
                if ((c & 63) == kPlanarEdgeColumns) {
                    x86::Prefetch(p.vCurrent + 2 * e + c);
                    x86::Prefetch(p.vCurrent + 3 * e + c);
                    x86::Prefetch(p.vNext + 2 * e + c);
                    x86::Prefetch(p.vNext + 3 * e + c);
                    x86::Prefetch(p.vPrevious + 2 * e + c);
                    x86::Prefetch(p.uOdd + e + c);
                    x86::Prefetch(p.uOdd + 2 * e + c);
                }
            }
            Pack16<kPacking, kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, Xmm::Load(p.vAbove + c));
            Pack16<kPacking, kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c,
                                      x86::planar::sse3::RuleLanes<1, kMargin, 16>(p.vPrevious + c, p.vCurrent + c,
                                                                                   p.vNext + c, e));
        }
        if (c + 8 <= to) {
            Pack8<kPacking, kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, Xmm8::Load(p.vAbove + c));
            Pack8<kPacking, kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c,
                                     x86::planar::sse3::RuleLanes<1, kMargin, 8>(p.vPrevious + c, p.vCurrent + c,
                                                                                 p.vNext + c, e));
        }
    }
};

template <Packing kPacking>
void PackFrame(uint8_t* destination, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
               const uint8_t* lumaResult, const uint8_t* chromaResult, int chromaWidth, int height,
               int destinationPitch, LineSpan lines) {
    const int64_t e = chromaWidth & ~7;
    // Nothing here reads the destination again: a large aligned one is streamed to memory.
    x86::WithDestinationStores(destination, destinationPitch, 4 * e, height, [&](auto kind) {
        PackPlanarFramePlan<PackRows<kPacking, decltype(kind)::kStream>>(
            destination, previous, current, next, lumaResult, chromaResult, chromaWidth, height, destinationPitch, lines);
    });
}

template <Packing kPacking>
void PackLine(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    int64_t c = 0;
    for (; c + 16 <= chromaWidth; c += 16) Pack16<kPacking, false>(line + 4 * c, y + 2 * c, u + c, Xmm::Load(v + c));
    for (; c + 8 <= chromaWidth; c += 8) Pack8<kPacking, false>(line + 4 * c, y + 2 * c, u + c, Xmm8::Load(v + c));
    for (; c + 4 <= chromaWidth; c += 4) Pack4<kPacking, false>(line + 4 * c, y + 2 * c, u + c, Xmm4::Load(v + c));
    x86::pack::PackPairs<kPacking>(line, y, u, v, c, chromaWidth);
}

}  // namespace

void PackPlanarFrame_Sse3(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                          const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                          int chromaWidth, int height, int destinationPitch, LineSpan lines) {
    PackFrame<Packing::kYuyv>(destination, previous, current, next, lumaResult, chromaResult, chromaWidth, height,
                              destinationPitch, lines);
}

void PackPlanarFrameUyvy_Sse3(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                              const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                              int chromaWidth, int height, int destinationPitch, LineSpan lines) {
    PackFrame<Packing::kUyvy>(destination, previous, current, next, lumaResult, chromaResult, chromaWidth, height,
                              destinationPitch, lines);
}

void PackPlanarLine_Sse3(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    PackLine<Packing::kYuyv>(line, y, u, v, chromaWidth);
}

void PackPlanarLineUyvy_Sse3(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    PackLine<Packing::kUyvy>(line, y, u, v, chromaWidth);
}

}  // namespace vp
