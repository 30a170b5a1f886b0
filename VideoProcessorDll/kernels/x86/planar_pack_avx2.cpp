// AVX2 PackPlanarFrame and PackPlanarLine: the packing's line-pair plan with rows that
// pack 32 chroma columns per step from column 4, one step each of 16 and 8 where the
// inner width needs them, and 4 pixel pairs at each edge. U and V are
// interleaved with byte unpacks, then Y with them; the unpacks work within 16-byte lanes,
// so each input is first permuted into the order that makes their result sequential. The
// V samples of odd lines come from the rule of planar_rule_x86.h; all loads and stores
// are unaligned, or streamed for a large aligned destination.
#include <immintrin.h>

#include "common/frame_size.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/planar_plan.h"
#include "kernels/x86/avx2.h"
#include "kernels/x86/planar_rule_avx2.h"

namespace vp {
namespace {

using sse2::Load4;
using sse2::Load8;
using x86::Xmm;
using x86::Xmm8;
using x86::Ymm;

// 64-bit quarters 0, 2, 1, 3: the lane-wise unpacks of two such vectors give their
// halves' interleave in order.
inline __m256i Spread(__m256i v) { return _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)); }

// 32 pixel pairs (128 bytes) from 64 Y, 32 U and the 32 V samples in v.
template <bool kStream>
inline void Pack32(uint8_t* d, const uint8_t* y, const uint8_t* u, __m256i v) {
    const __m256i uRow = Spread(avx2::Load(u)), vRow = Spread(v);
    const __m256i uv0 = Spread(_mm256_unpacklo_epi8(uRow, vRow));  // pairs 0..15
    const __m256i uv1 = Spread(_mm256_unpackhi_epi8(uRow, vRow));  // pairs 16..31
    const __m256i y0 = Spread(avx2::Load(y)), y1 = Spread(avx2::Load(y + 32));
    avx2::Store<kStream>(d, _mm256_unpacklo_epi8(y0, uv0));
    avx2::Store<kStream>(d + 32, _mm256_unpackhi_epi8(y0, uv0));
    avx2::Store<kStream>(d + 64, _mm256_unpacklo_epi8(y1, uv1));
    avx2::Store<kStream>(d + 96, _mm256_unpackhi_epi8(y1, uv1));
}

// 16 pixel pairs (64 bytes) from 32 Y, 16 U and the 16 V samples in v.
template <bool kStream>
inline void Pack16(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    const __m128i uRow = sse2::Load(u);
    const __m128i uv0 = _mm_unpacklo_epi8(uRow, v);
    const __m128i uv1 = _mm_unpackhi_epi8(uRow, v);
    const __m128i y0 = sse2::Load(y), y1 = sse2::Load(y + 16);
    avx2::Store<kStream>(d, _mm_unpacklo_epi8(y0, uv0));
    avx2::Store<kStream>(d + 16, _mm_unpackhi_epi8(y0, uv0));
    avx2::Store<kStream>(d + 32, _mm_unpacklo_epi8(y1, uv1));
    avx2::Store<kStream>(d + 48, _mm_unpackhi_epi8(y1, uv1));
}

// 8 pixel pairs (32 bytes) from 16 Y, 8 U and the low 8 V samples in v.
template <bool kStream>
inline void Pack8(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    const __m128i uv = _mm_unpacklo_epi8(Load8(u), v);
    const __m128i y0 = sse2::Load(y);
    avx2::Store<kStream>(d, _mm_unpacklo_epi8(y0, uv));
    avx2::Store<kStream>(d + 16, _mm_unpackhi_epi8(y0, uv));
}

// 4 pixel pairs (16 bytes) from 8 Y, 4 U and the low 4 V samples in v.
template <bool kStream>
inline void Pack4(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    avx2::Store<kStream>(d, _mm_unpacklo_epi8(Load8(y), _mm_unpacklo_epi8(Load4(u), v)));
}

// Stores are streamed (kStream, every line 16-byte aligned) or plain unaligned ones;
// every store of a line lies at a multiple of 16 bytes from its start.
template <bool kStream>
struct PackRows : avx2::LineRows<kStream> {
    static void PackEdge(const PackLinePair& p, int64_t c) {
        const __m128i above = Load4(p.vAbove + c);
        Pack4<kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, above);
        Pack4<kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c, _mm_avg_epu8(above, Load4(p.vBelow + c)));
    }

    template <PlanarMargin kMargin>
    static void PackInner(const PackLinePair& p, int64_t from, int64_t to) {
        const int64_t e = p.e;
        const auto rule = [&](auto form, int64_t c) {
            using Form = decltype(form);
            return x86::planar::RuleLanes<Form, 1, kMargin>(p.vPrevious + c, p.vCurrent + c, p.vNext + c, e);
        };
        int64_t c = from;
        for (; c + 32 <= to; c += 32) {
            // The rows the next line pair reads first are fetched while this pair is packed.
            if (p.fetchAhead) {
                x86::FetchAhead(p.yOdd + 4 * e + 2 * c);
                x86::FetchAhead(p.yOdd + 6 * e + 2 * c);
                if (((c - kPlanarEdgeColumns) & 63) == 0) {
                    x86::FetchAhead(p.vCurrent + 2 * e + c);
                    x86::FetchAhead(p.vCurrent + 3 * e + c);
                    x86::FetchAhead(p.vNext + 2 * e + c);
                    x86::FetchAhead(p.vNext + 3 * e + c);
                    x86::FetchAhead(p.vPrevious + 2 * e + c);
                    x86::FetchAhead(p.uOdd + e + c);
                    x86::FetchAhead(p.uOdd + 2 * e + c);
                }
            }
            Pack32<kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, avx2::Load(p.vAbove + c));
            Pack32<kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c, rule(Ymm(), c));
        }
        if (c + 16 <= to) {
            Pack16<kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, sse2::Load(p.vAbove + c));
            Pack16<kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c, rule(Xmm(), c));
            c += 16;
        }
        if (c + 8 <= to) {
            Pack8<kStream>(p.evenLine + 4 * c, p.yEven + 2 * c, p.uEven + c, Load8(p.vAbove + c));
            Pack8<kStream>(p.oddLine + 4 * c, p.yOdd + 2 * c, p.uOdd + c, rule(Xmm8(), c));
        }
    }
};

}  // namespace

void PackPlanarFrame_Avx2(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                          const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                          int chromaWidth, int height, int destinationPitch) {
    const int64_t e = chromaWidth & ~7;
    // Nothing here reads the destination again: a large aligned one is streamed to memory.
    sse2::WithDestinationStores(destination, destinationPitch, 4 * e, height, [&](auto kind) {
        PackPlanarFramePlan<PackRows<decltype(kind)::kStream>>(destination, previous, current, next, lumaResult,
                                                               chromaResult, chromaWidth, height, destinationPitch);
    });
}

void PackPlanarLine_Avx2(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    int64_t c = 0;
    for (; c + 32 <= chromaWidth; c += 32) Pack32<false>(line + 4 * c, y + 2 * c, u + c, avx2::Load(v + c));
    for (; c + 16 <= chromaWidth; c += 16) Pack16<false>(line + 4 * c, y + 2 * c, u + c, sse2::Load(v + c));
    for (; c + 8 <= chromaWidth; c += 8) Pack8<false>(line + 4 * c, y + 2 * c, u + c, Load8(v + c));
    for (; c + 4 <= chromaWidth; c += 4) Pack4<false>(line + 4 * c, y + 2 * c, u + c, Load4(v + c));
}

}  // namespace vp
