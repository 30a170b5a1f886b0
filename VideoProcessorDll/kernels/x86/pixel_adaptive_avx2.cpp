// SPDX-License-Identifier: MIT
// AVX2 PixelAdaptiveKernel: the pixel rows of pixel_adaptive_rows.h with steps of 32
// pixels (64 frame bytes) in unsigned byte arithmetic, and one step of 16 pixels when the width is an odd multiple of 16, run on
// vectors whose upper half is zero and stored by halves. Unaligned loads and stores. A
// form per packing: only the luma bytes the differences read depend on it.
#include <immintrin.h>

#include "common/frame_size.h"
#include "kernels/two_frame/pixel_adaptive_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/pixel_bytes.h"
#include "kernels/x86/pixel_adaptive_rows.h"

namespace vp {
namespace {

using x86::Xmm;
using x86::Ymm;

// Loads and stores of one step: 32 pixels, or 16 in the low half with a zero upper half.
template <int kPixels, Packing kPacking>
struct Step {
    static constexpr int kLanes = kPixels;
    static constexpr bool kFull = kPixels == 32;
    // The source bytes of the step's pixels at s stored at c (and d), and their luma
    // bytes: each taken into the low byte of its 16-bit word, packed with unsigned
    // saturation (exact: every word is at most 255). A full step's lane-wise pack leaves the
    // pixels' quarters in the order 0, 2, 1, 3: Avx2Pixels::Take puts them back in pixel order
    // once, after the difference, which is byte by byte.
    template <bool kStream, bool kToDst>
    static __m256i Take(const uint8_t* s, uint8_t* c, uint8_t* d) {
        using P = x86::PixelBytes<kPacking>;
        const __m256i low = Ymm::Load(s);
        Ymm::Store(c, low);
        if (kToDst) x86::Put<Ymm, kStream>(d, low);
        if (kFull) {
            const __m256i high = Ymm::Load(s + 32);
            Ymm::Store(c + 32, high);
            if (kToDst) x86::Put<Ymm, kStream>(d + 32, high);
            return _mm256_packus_epi16(P::Luma(low), P::Luma(high));
        }
        return Packed(P::Luma(low));
    }
    // Luma bytes of the step's pixels of a frame copy, in the order of Take.
    static __m256i Luma(const uint8_t* p) {
        using P = x86::PixelBytes<kPacking>;
        if (kFull) return _mm256_packus_epi16(P::Luma(Ymm::Load(p)), P::Luma(Ymm::Load(p + 32)));
        return Packed(P::Luma(Ymm::Load(p)));
    }
    // 16 pixels' luma words (32 bytes) packed into the low half, the upper half zero.
    static __m256i Packed(__m256i words) {
        const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        return _mm256_inserti128_si256(_mm256_setzero_si256(), packed, 0);
    }
    // One byte per pixel, of a buffer row.
    static __m256i LoadRow(const uint8_t* p) {
        if (kFull) return Ymm::Load(p);
        return _mm256_inserti128_si256(_mm256_setzero_si256(), Xmm::Load(p), 0);
    }
    template <bool kStream>
    static void StoreRow(uint8_t* p, __m256i v) {
        if (kFull) {
            x86::Put<Ymm, kStream>(p, v);
        } else {
            x86::Put<Xmm, kStream>(p, _mm256_castsi256_si128(v));
        }
    }
    // One decision byte per pixel covers its luma byte and the chroma byte after it.
    template <bool kStream>
    static void Output(uint8_t* out, const PixelLine& l, int x, __m256i still) {
        const auto output = [&](int64_t at, __m256i keep) {
            const __m256i interpolated = Ymm::Avg(Ymm::Load(l.above + at), Ymm::Load(l.below + at));
            x86::Put<Ymm, kStream>(out + at, _mm256_blendv_epi8(interpolated, Ymm::Load(l.here + at), keep));
        };
        output(2 * static_cast<int64_t>(x), _mm256_unpacklo_epi8(still, still));
        if (kFull) output(2 * static_cast<int64_t>(x) + 32, _mm256_unpackhi_epi8(still, still));
    }
};

template <Packing kPacking>
struct Avx2Pixels {
    using F = Ymm;
    using Full = Step<32, kPacking>;
    using Half = Step<16, kPacking>;
    static constexpr int kStepPixels = 32;

    template <bool kStream>
    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) {
        x86::CopyRow<kStream, Ymm, Xmm>(s, d, n);
    }

    // Over the n bytes of a line (whole 16-byte vectors: the width is a multiple of 16 pixels).
    template <typename Body>
    static void ForBytes(int64_t n, Body&& body) {
        x86::ForRow<Ymm, Xmm>(n, body, [](int64_t) {});
    }

    template <bool kStream, bool kToDst>
    static __m256i Take(const uint8_t* s, uint8_t* c, uint8_t* d, const uint8_t* p, int x, int width) {
        if (x >= width) return _mm256_setzero_si256();
        const int64_t at = 2 * static_cast<int64_t>(x);
        if (x + 32 <= width) {
            const __m256i taken = Full::template Take<kStream, kToDst>(s + at, c + at, d + at);
            const __m256i diff = Ymm::AbsDiff(taken, Full::Luma(p + at));
            return _mm256_permute4x64_epi64(diff, _MM_SHUFFLE(3, 1, 2, 0));
        }
        const __m256i taken = Half::template Take<kStream, kToDst>(s + at, c + at, d + at);
        return Ymm::AbsDiff(taken, Half::Luma(p + at));
    }

    static __m256i Smooth(__m256i before, __m256i here, __m256i after) {
        const __m256i lowered = _mm256_permute2x128_si256(before, here, 0x21);  // before.hi, here.lo
        const __m256i raised = _mm256_permute2x128_si256(here, after, 0x21);    // here.hi, after.lo
        const __m256i left = _mm256_alignr_epi8(here, lowered, 15);
        const __m256i right1 = _mm256_alignr_epi8(raised, here, 1);
        const __m256i right2 = _mm256_alignr_epi8(raised, here, 2);
        return _mm256_avg_epu8(_mm256_avg_epu8(left, here), _mm256_avg_epu8(right1, right2));
    }

    // Still where neither memory exceeds the threshold (max - threshold saturates to 0),
    // in the quarter order that the lane-wise unpacks of Output widen in order.
    static __m256i Still(__m256i m0, __m256i m1) {
        const __m256i excess = _mm256_subs_epu8(_mm256_max_epu8(m0, m1), Ymm::Set1(kStaticMotion));
        return _mm256_permute4x64_epi64(_mm256_cmpeq_epi8(excess, _mm256_setzero_si256()), _MM_SHUFFLE(3, 1, 2, 0));
    }

    // Over a row of `width` pixels (a multiple of 16): body(x, Full()) per whole step,
    // then body(x, Half()) for a last 16.
    template <typename Body>
    static void Steps(int width, Body&& body) {
        x86::ForRow<Full, Half>(width, body, [](int64_t) {});
    }
};

}  // namespace

void PixelAdaptiveKernel_Avx2(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous,
                              int width, int height, int srcPitch, int dstPitch, int copyPitch,
                              const PixelAdaptiveBuffers& buffers) {
    x86::PixelAdaptiveWithStores<Avx2Pixels<Packing::kYuyv>>(src, dst, current, previous, width, height, srcPitch,
                                                             dstPitch, copyPitch, buffers);
}

void PixelAdaptiveKernelUyvy_Avx2(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous,
                                  int width, int height, int srcPitch, int dstPitch, int copyPitch,
                                  const PixelAdaptiveBuffers& buffers) {
    x86::PixelAdaptiveWithStores<Avx2Pixels<Packing::kUyvy>>(src, dst, current, previous, width, height, srcPitch,
                                                             dstPitch, copyPitch, buffers);
}

}  // namespace vp
