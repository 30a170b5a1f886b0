// AVX2 PackPlanarFrame and PackPlanarLine. A line pair (2k, 2k + 1) is produced in one
// pass: pixel pairs 0..3, then 32 chroma columns per step from column 4, one step each of
// 16 and 8 where the inner width needs them, and the last 4 pixel pairs. U and V are
// interleaved with byte unpacks, then Y with them; the unpacks work within 16-byte lanes,
// so each input is first permuted into the order that makes their result sequential. The
// V samples of odd lines come from the rule of planar_rule_x86.h; all loads and stores
// are unaligned, or streamed for a large aligned destination.
#include <immintrin.h>

#include <cstring>

#include "common/frame_size.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/x86/planar_rule_x86.h"
#include "kernels/x86/rows_avx2.h"

namespace vp {
namespace {

using L = x86::Avx2Level;
using Ymm = x86::Ymm<L>;
using Xmm = x86::Xmm<L>;
using Xmm8 = x86::Xmm8<L>;

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}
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
    const __m128i uRow = avx2::Load16(u);
    const __m128i uv0 = _mm_unpacklo_epi8(uRow, v);
    const __m128i uv1 = _mm_unpackhi_epi8(uRow, v);
    const __m128i y0 = avx2::Load16(y), y1 = avx2::Load16(y + 16);
    avx2::Store16<kStream>(d, _mm_unpacklo_epi8(y0, uv0));
    avx2::Store16<kStream>(d + 16, _mm_unpackhi_epi8(y0, uv0));
    avx2::Store16<kStream>(d + 32, _mm_unpacklo_epi8(y1, uv1));
    avx2::Store16<kStream>(d + 48, _mm_unpackhi_epi8(y1, uv1));
}

// 8 pixel pairs (32 bytes) from 16 Y, 8 U and the low 8 V samples in v.
template <bool kStream>
inline void Pack8(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    const __m128i uv = _mm_unpacklo_epi8(Load8(u), v);
    const __m128i y0 = avx2::Load16(y);
    avx2::Store16<kStream>(d, _mm_unpacklo_epi8(y0, uv));
    avx2::Store16<kStream>(d + 16, _mm_unpackhi_epi8(y0, uv));
}

// 4 pixel pairs (16 bytes) from 8 Y, 4 U and the low 4 V samples in v.
template <bool kStream>
inline void Pack4(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    avx2::Store16<kStream>(d, _mm_unpacklo_epi8(Load8(y), _mm_unpacklo_epi8(Load4(u), v)));
}

// Destination lines r (even) and r + 1 (odd) of a frame whose chroma rows hold e samples.
// V of the even line is the current frame's row r; V of the odd line is rebuilt with the
// given margin, or in the edge columns averaged from rows r and r + 2.
template <PlanarMargin kMargin, bool kStream>
void PackLinePair(uint8_t* evenLine, uint8_t* oddLine, const uint8_t* lumaResult, const uint8_t* chromaResult,
                  const uint8_t* previous, const uint8_t* current, const uint8_t* next, int64_t e, int64_t r,
                  int64_t height) {
    const uint8_t* yEven = lumaResult + r * 2 * e;
    const uint8_t* yOdd = yEven + 2 * e;
    const uint8_t* uEven = chromaResult + r * e;
    const uint8_t* uOdd = uEven + e;
    const uint8_t* vAbove = current + r * e;
    const uint8_t* vBelow = vAbove + 2 * e;
    const uint8_t* p = previous + (r + 1) * e;
    const uint8_t* c = current + (r + 1) * e;
    const uint8_t* n = next + (r + 1) * e;
    const auto edge = [&](int64_t col) {
        const __m128i above = Load4(vAbove + col);
        Pack4<kStream>(evenLine + 4 * col, yEven + 2 * col, uEven + col, above);
        Pack4<kStream>(oddLine + 4 * col, yOdd + 2 * col, uOdd + col, _mm_avg_epu8(above, Load4(vBelow + col)));
    };
    edge(0);
    // The rows the next line pair reads first are fetched while this pair is packed; on
    // the last pairs the addresses stay inside rows 0 .. height - 1 of every plane.
    const bool fetch = r + 4 < height;
    const int64_t end = e - kPlanarEdgeColumns;
    int64_t col = kPlanarEdgeColumns;
    for (; col + 32 <= end; col += 32) {
        if (fetch) {
            x86::FetchAhead(yOdd + 4 * e + 2 * col);
            x86::FetchAhead(yOdd + 6 * e + 2 * col);
            if ((col & 63) == kPlanarEdgeColumns) {
                x86::FetchAhead(c + 2 * e + col);
                x86::FetchAhead(c + 3 * e + col);
                x86::FetchAhead(n + 2 * e + col);
                x86::FetchAhead(n + 3 * e + col);
                x86::FetchAhead(p + 2 * e + col);
                x86::FetchAhead(uOdd + e + col);
                x86::FetchAhead(uOdd + 2 * e + col);
            }
        }
        Pack32<kStream>(evenLine + 4 * col, yEven + 2 * col, uEven + col, avx2::Load(vAbove + col));
        Pack32<kStream>(oddLine + 4 * col, yOdd + 2 * col, uOdd + col,
                        x86::planar::RuleLanes<Ymm, 1, kMargin>(p + col, c + col, n + col, e));
    }
    if (col + 16 <= end) {
        Pack16<kStream>(evenLine + 4 * col, yEven + 2 * col, uEven + col, avx2::Load16(vAbove + col));
        Pack16<kStream>(oddLine + 4 * col, yOdd + 2 * col, uOdd + col,
                        x86::planar::RuleLanes<Xmm, 1, kMargin>(p + col, c + col, n + col, e));
        col += 16;
    }
    if (col + 8 <= end) {
        Pack8<kStream>(evenLine + 4 * col, yEven + 2 * col, uEven + col, Load8(vAbove + col));
        Pack8<kStream>(oddLine + 4 * col, yOdd + 2 * col, uOdd + col,
                       x86::planar::RuleLanes<Xmm8, 1, kMargin>(p + col, c + col, n + col, e));
    }
    edge(end);
}

template <bool kStream>
void PackFrame(uint8_t* destination, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
               const uint8_t* lumaResult, const uint8_t* chromaResult, int64_t e, int height, int destinationPitch) {
    // Line 1 has no row two above it: its V takes the temporal margin alone.
    PackLinePair<PlanarMargin::kTemporal, kStream>(destination, LineAt(destination, 1, destinationPitch), lumaResult,
                                                   chromaResult, previous, current, next, e, 0, height);
    const int lastPair = height / 2 - 2;
    for (int k = 1; k <= lastPair; ++k) {
        PackLinePair<PlanarMargin::kChecked, kStream>(LineAt(destination, 2 * k, destinationPitch),
                                                      LineAt(destination, 2 * k + 1, destinationPitch), lumaResult,
                                                      chromaResult, previous, current, next, e, 2 * k, height);
    }
    const uint8_t* tail = current + static_cast<int64_t>(height) * e;
    avx2::CopyRow<kStream>(tail, LineAt(destination, height - 2, destinationPitch), 4 * e);
    avx2::CopyRow<kStream>(tail + 4 * e, LineAt(destination, height - 1, destinationPitch), 4 * e);
}

}  // namespace

void PackPlanarFrame_Avx2(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                          const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                          int chromaWidth, int height, int destinationPitch) {
    const int64_t e = chromaWidth & ~7;
    // Nothing here reads the destination again: a large aligned one is streamed to memory.
    avx2::WithDestinationStores(destination, destinationPitch, 4 * e, height, [&](auto kind) {
        PackFrame<decltype(kind)::kStream>(destination, previous, current, next, lumaResult, chromaResult, e, height,
                                           destinationPitch);
    });
}

void PackPlanarLine_Avx2(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    int64_t c = 0;
    for (; c + 32 <= chromaWidth; c += 32) Pack32<false>(line + 4 * c, y + 2 * c, u + c, avx2::Load(v + c));
    for (; c + 16 <= chromaWidth; c += 16) Pack16<false>(line + 4 * c, y + 2 * c, u + c, avx2::Load16(v + c));
    for (; c + 8 <= chromaWidth; c += 8) Pack8<false>(line + 4 * c, y + 2 * c, u + c, Load8(v + c));
    for (; c + 4 <= chromaWidth; c += 4) Pack4<false>(line + 4 * c, y + 2 * c, u + c, Load4(v + c));
}

}  // namespace vp
