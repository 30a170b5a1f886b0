// SPDX-License-Identifier: MIT
// The rows of the packing's line-pair plan for files built for AVX2 or AVX-512: 32
// chroma columns per step from column 4 (64 per step of the V rule with kZmm, in files
// built for AVX-512), one step each of 16 and 8 where the inner width needs them, and 4
// pixel pairs at each edge. The V samples of odd lines come from the rule of
// planar_rule_avx2.h on the wide vectors; U and V are then interleaved with 16-byte byte
// unpacks, and Y with them, in the order of the packing kPacking. All loads and stores
// are unaligned, or streamed for a large aligned destination. Internal linkage, as in
// byte_vectors.h.
#ifndef VP_KERNELS_X86_PACK_PLANAR_FRAME_AVX2_H
#define VP_KERNELS_X86_PACK_PLANAR_FRAME_AVX2_H

#include <immintrin.h>

#include <cstdint>

#include "common/frame_size.h"
#include "kernels/planar/planar_plan.h"
#include "kernels/x86/byte_vectors.h"
#include "kernels/x86/pack_planar_frame_sse3.h"
#include "kernels/x86/planar_rule_avx2.h"

namespace vp {
namespace x86 {
namespace pack {
namespace {

// 32 pixel pairs (128 bytes) from 64 Y, 32 U and the 32 V samples in v: two runs of 16,
// since the byte unpacks work within 16-byte lanes and the 32-byte form would need a
// permute per input to undo that.
template <Packing kPacking, bool kStream>
inline void Pack32(uint8_t* d, const uint8_t* y, const uint8_t* u, __m256i v) {
    Pack16<kPacking, kStream>(d, y, u, _mm256_castsi256_si128(v));
    Pack16<kPacking, kStream>(d + 64, y + 32, u + 16, _mm256_extracti128_si256(v, 1));
}

// Stores are streamed (kStream, every line 16-byte aligned) or plain unaligned ones;
// every store of a line lies at a multiple of 16 bytes from its start.
template <Packing kPacking, bool kStream, bool kZmm>
struct PackRows : LineRows<kStream, Ymm, Xmm> {
    static void PackEdge(const PackLinePair& p, int64_t c) { PackEdgePair<kPacking, kStream>(p, c); }

    template <PlanarMargin kMargin>
    static void PackInner(const PackLinePair& p, int64_t from, int64_t to) {
        const int64_t e = p.e;
        const auto rule = [&](auto form, int64_t c) {
            using Form = decltype(form);
            return planar::RuleLanes<Form, 1, kMargin>(p.vPrevious + c, p.vCurrent + c, p.vNext + c, e);
        };
        // The rows the next line pair reads first are fetched while this pair is packed.
        const auto fetch = [&](int64_t c) {
            if (p.fetchAhead) {
                Prefetch(p.yOdd + 4 * e + 2 * c);
                Prefetch(p.yOdd + 6 * e + 2 * c);
                if (((c - kPlanarEdgeColumns) & 63) == 0) {
                    Prefetch(p.vCurrent + 2 * e + c);
                    Prefetch(p.vCurrent + 3 * e + c);
                    Prefetch(p.vNext + 2 * e + c);
                    Prefetch(p.vNext + 3 * e + c);
                    Prefetch(p.vPrevious + 2 * e + c);
                    Prefetch(p.uOdd + e + c);
                    Prefetch(p.uOdd + 2 * e + c);
                }
            }
        };
        int64_t c = from;
#if defined(__AVX512BW__)
        for (; kZmm && c + 64 <= to; c += 64) {
            fetch(c);
            fetch(c + 32);
            const __m512i v = rule(Zmm(), c);
            // The halves by masked extracts: GCC 12 warns of the unmasked ones' undefined
            // pass-through operand.
            const __m256i vLow = _mm512_mask_extracti64x4_epi64(_mm256_setzero_si256(), 0xFF, v, 0);
            const __m256i vHigh = _mm512_mask_extracti64x4_epi64(_mm256_setzero_si256(), 0xFF, v, 1);
            Pack32<kPacking, kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, Ymm::Load(p.vAbove + c));
            Pack32<kPacking, kStream>(p.evenLine + 4 * c + 128, p.yEven + 2 * c + 64, p.uEven + c + 32,
                            Ymm::Load(p.vAbove + c + 32));
            Pack32<kPacking, kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c, vLow);
            Pack32<kPacking, kStream>(p.oddLine + 4 * c + 128, p.yOdd + 2 * c + 64, p.uOdd + c + 32, vHigh);
        }
#endif
        for (; c + 32 <= to; c += 32) {
            fetch(c);
            Pack32<kPacking, kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, Ymm::Load(p.vAbove + c));
            Pack32<kPacking, kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c, rule(Ymm(), c));
        }
        if (c + 16 <= to) {
            Pack16<kPacking, kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, Xmm::Load(p.vAbove + c));
            Pack16<kPacking, kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c, rule(Xmm(), c));
            c += 16;
        }
        if (c + 8 <= to) {
            Pack8<kPacking, kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, Xmm8::Load(p.vAbove + c));
            Pack8<kPacking, kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c, rule(Xmm8(), c));
        }
    }
};

// One packed line from one row of each plane (PackPlanarLine).
template <Packing kPacking>
inline void PackLine(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    int64_t c = 0;
    for (; c + 32 <= chromaWidth; c += 32) Pack32<kPacking, false>(line + 4 * c, y + 2 * c, u + c, Ymm::Load(v + c));
    for (; c + 16 <= chromaWidth; c += 16) Pack16<kPacking, false>(line + 4 * c, y + 2 * c, u + c, Xmm::Load(v + c));
    for (; c + 8 <= chromaWidth; c += 8) Pack8<kPacking, false>(line + 4 * c, y + 2 * c, u + c, Xmm8::Load(v + c));
    for (; c + 4 <= chromaWidth; c += 4) Pack4<kPacking, false>(line + 4 * c, y + 2 * c, u + c, Xmm4::Load(v + c));
    PackPairs<kPacking>(line, y, u, v, c, chromaWidth);
}

// The whole frame (PackPlanarFrame); nothing here reads the destination again, so a
// large aligned one is streamed to memory.
template <Packing kPacking, bool kZmm>
void PackFrame(uint8_t* destination, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
               const uint8_t* lumaResult, const uint8_t* chromaResult, int chromaWidth, int height,
               int destinationPitch, LineSpan lines) {
    const int64_t e = chromaWidth & ~7;
    WithDestinationStores(destination, destinationPitch, 4 * e, height, [&](auto kind) {
        PackPlanarFramePlan<PackRows<kPacking, decltype(kind)::kStream, kZmm>>(
            destination, previous, current, next, lumaResult, chromaResult, chromaWidth, height, destinationPitch, lines);
    });
}

}  // namespace
}  // namespace pack
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_PACK_PLANAR_FRAME_AVX2_H
