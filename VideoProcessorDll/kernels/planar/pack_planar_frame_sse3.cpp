// SSE3 PackPlanarFrame and PackPlanarLine. A line pair (2k, 2k + 1) is produced in one
// pass: pixel pairs 0..3, then 16 chroma columns per step from column 4, one step of 8
// when the inner width is not a multiple of 16, and the last 4 pixel pairs. U and V are
// interleaved with byte unpacks, then Y with them; all loads and stores are unaligned.
#include <pmmintrin.h>

#include <cstring>

#include "common/frame_size.h"
#include "kernels/intra/rows_sse2.h"
#include "kernels/planar/pack_planar_frame.h"
#include "kernels/planar/planar_rule_sse2.h"

namespace vp {
namespace {

using planar_rule::simd::LoadUnaligned;

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}

// Stores are streamed (kStream, the line 16-byte aligned) or plain unaligned ones; every
// store of a line lies at a multiple of 16 bytes from its start.

// 16 pixel pairs (64 bytes) from 32 Y, 16 U and the 16 V samples in v.
template <bool kStream>
inline void Pack16(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    const __m128i uRow = LoadUnaligned(u);
    const __m128i uv0 = _mm_unpacklo_epi8(uRow, v);
    const __m128i uv1 = _mm_unpackhi_epi8(uRow, v);
    const __m128i y0 = LoadUnaligned(y), y1 = LoadUnaligned(y + 16);
    sse2::StoreUnit<kStream>(d, _mm_unpacklo_epi8(y0, uv0));
    sse2::StoreUnit<kStream>(d + 16, _mm_unpackhi_epi8(y0, uv0));
    sse2::StoreUnit<kStream>(d + 32, _mm_unpacklo_epi8(y1, uv1));
    sse2::StoreUnit<kStream>(d + 48, _mm_unpackhi_epi8(y1, uv1));
}

// 8 pixel pairs (32 bytes) from 16 Y, 8 U and the low 8 V samples in v.
template <bool kStream>
inline void Pack8(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    const __m128i uv = _mm_unpacklo_epi8(Load8(u), v);
    const __m128i y0 = LoadUnaligned(y);
    sse2::StoreUnit<kStream>(d, _mm_unpacklo_epi8(y0, uv));
    sse2::StoreUnit<kStream>(d + 16, _mm_unpackhi_epi8(y0, uv));
}

// 4 pixel pairs (16 bytes) from 8 Y, 4 U and the low 4 V samples in v.
template <bool kStream>
inline void Pack4(uint8_t* d, const uint8_t* y, const uint8_t* u, __m128i v) {
    sse2::StoreUnit<kStream>(d, _mm_unpacklo_epi8(Load8(y), _mm_unpacklo_epi8(Load4(u), v)));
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
    const int64_t odd = (r + 1) * e;
    const auto edge = [&](int64_t c) {
        const __m128i above = Load4(vAbove + c);
        Pack4<kStream>(evenLine + 4 * c, yEven + 2 * c, uEven + c, above);
        Pack4<kStream>(oddLine + 4 * c, yOdd + 2 * c, uOdd + c, _mm_avg_epu8(above, Load4(vBelow + c)));
    };
    edge(0);
    // The rows the next line pair reads first are fetched while this pair is packed; on
    // the last pairs the addresses stay inside rows 0 .. height - 1 of every plane.
    const bool fetch = r + 4 < height;
    const auto fetchAhead = [](const uint8_t* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); };
    int64_t c = kPlanarEdgeColumns;
    for (; c + 16 <= e - kPlanarEdgeColumns; c += 16) {
        if (fetch) {
            fetchAhead(yOdd + 4 * e + 2 * c);
            fetchAhead(yOdd + 6 * e + 2 * c);
            if ((c & 63) == kPlanarEdgeColumns) {
                fetchAhead(current + odd + 2 * e + c);
                fetchAhead(current + odd + 3 * e + c);
                fetchAhead(next + odd + 2 * e + c);
                fetchAhead(next + odd + 3 * e + c);
                fetchAhead(previous + odd + 2 * e + c);
                fetchAhead(uOdd + e + c);
                fetchAhead(uOdd + 2 * e + c);
            }
        }
        Pack16<kStream>(evenLine + 4 * c, yEven + 2 * c, uEven + c, LoadUnaligned(vAbove + c));
        Pack16<kStream>(oddLine + 4 * c, yOdd + 2 * c, uOdd + c,
               ChromaRule16<kMargin>(previous + odd + c, current + odd + c, next + odd + c, e));
    }
    if (c + 8 <= e - kPlanarEdgeColumns) {
        Pack8<kStream>(evenLine + 4 * c, yEven + 2 * c, uEven + c, Load8(vAbove + c));
        Pack8<kStream>(oddLine + 4 * c, yOdd + 2 * c, uOdd + c,
              ChromaRule8<kMargin>(previous + odd + c, current + odd + c, next + odd + c, e));
    }
    edge(e - kPlanarEdgeColumns);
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
    sse2::CopyRow<kStream>(tail, LineAt(destination, height - 2, destinationPitch), 4 * e);
    sse2::CopyRow<kStream>(tail + 4 * e, LineAt(destination, height - 1, destinationPitch), 4 * e);
}

}  // namespace

void PackPlanarFrame_Sse3(uint8_t* destination, const uint8_t* previous, const uint8_t* current,
                          const uint8_t* next, const uint8_t* lumaResult, const uint8_t* chromaResult,
                          int chromaWidth, int height, int destinationPitch) {
    const int64_t e = chromaWidth & ~7;
    // Nothing here reads the destination again: a large aligned one is streamed to memory.
    sse2::WithDestinationStores(destination, destinationPitch, 4 * e, height, [&](auto kind) {
        PackFrame<decltype(kind)::kStream>(destination, previous, current, next, lumaResult, chromaResult, e, height,
                                           destinationPitch);
    });
}

void PackPlanarLine_Sse3(uint8_t* line, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaWidth) {
    int64_t c = 0;
    for (; c + 16 <= chromaWidth; c += 16) Pack16<false>(line + 4 * c, y + 2 * c, u + c, LoadUnaligned(v + c));
    for (; c + 8 <= chromaWidth; c += 8) Pack8<false>(line + 4 * c, y + 2 * c, u + c, Load8(v + c));
    for (; c + 4 <= chromaWidth; c += 4) Pack4<false>(line + 4 * c, y + 2 * c, u + c, Load4(v + c));
}

}  // namespace vp
