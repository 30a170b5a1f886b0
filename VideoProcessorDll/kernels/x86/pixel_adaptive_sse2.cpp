// SPDX-License-Identifier: MIT
// SSE2 PixelAdaptiveKernel: the pixel rows of pixel_adaptive_rows.h with steps of 16
// pixels (32 frame bytes) in unsigned byte arithmetic. Aligned loads and stores on the
// frame copies, the smoothed rows and the motion memory; unaligned source loads and
// destination stores. A form per packing: only the luma bytes the differences read depend
// on it.
#include "common/frame_size.h"
#include "kernels/two_frame/pixel_adaptive_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/pixel_bytes.h"
#include "kernels/x86/pixel_adaptive_rows.h"

namespace vp {
namespace {

using x86::Xmm;

template <Packing kPacking>
struct Sse2Pixels {
    using F = Xmm;
    static constexpr int kStepPixels = 16;

    template <bool kStream>
    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) {
        x86::CopyRow<kStream, Xmm>(s, d, n);
    }

    // Over the n bytes of a line (whole vectors: the width is a multiple of 16 pixels).
    template <typename Step>
    static void ForBytes(int64_t n, Step&& step) {
        x86::ForRow<Xmm>(n, step, [](int64_t) {});
    }

    // The luma bytes of 16 pixels from two vectors, each taken into the low byte of its
    // 16-bit word and packed with unsigned saturation (exact: every word is at most 255).
    static __m128i Luma(__m128i low, __m128i high) {
        using P = x86::PixelBytes<kPacking>;
        return _mm_packus_epi16(P::Luma(low), P::Luma(high));
    }

    template <bool kStream, bool kToDst>
    static __m128i Take(const uint8_t* s, uint8_t* c, uint8_t* d, const uint8_t* p, int x, int width) {
        if (x >= width) return _mm_setzero_si128();
        const int64_t at = 2 * static_cast<int64_t>(x);
        const __m128i low = Xmm::Load(s + at), high = Xmm::Load(s + at + 16);
        Xmm::StoreAligned(c + at, low);
        Xmm::StoreAligned(c + at + 16, high);
        if (kToDst) {
            x86::Put<Xmm, kStream>(d + at, low);
            x86::Put<Xmm, kStream>(d + at + 16, high);
        }
        return Xmm::AbsDiff(Luma(low, high), Luma(Xmm::LoadAligned(p + at), Xmm::LoadAligned(p + at + 16)));
    }

    static __m128i Smooth(__m128i before, __m128i here, __m128i after) {
        const __m128i left = _mm_or_si128(_mm_slli_si128(here, 1), _mm_srli_si128(before, 15));
        const __m128i right1 = _mm_or_si128(_mm_srli_si128(here, 1), _mm_slli_si128(after, 15));
        const __m128i right2 = _mm_or_si128(_mm_srli_si128(here, 2), _mm_slli_si128(after, 14));
        return _mm_avg_epu8(_mm_avg_epu8(left, here), _mm_avg_epu8(right1, right2));
    }

    // Still where neither memory exceeds the threshold: max - threshold saturates to 0.
    static __m128i Still(__m128i m0, __m128i m1) {
        const __m128i excess = _mm_subs_epu8(_mm_max_epu8(m0, m1), Xmm::Set1(kStaticMotion));
        return _mm_cmpeq_epi8(excess, _mm_setzero_si128());
    }

    struct Step {
        static constexpr int kLanes = kStepPixels;
        static __m128i LoadRow(const uint8_t* p) { return Xmm::LoadAligned(p); }
        template <bool kStream>
        static void StoreRow(uint8_t* p, __m128i v) {
            if (kStream) {
                Xmm::Stream(p, v);
            } else {
                Xmm::StoreAligned(p, v);
            }
        }
        // One decision byte per pixel covers its luma byte and the chroma byte after it.
        template <bool kStream>
        static void Output(uint8_t* out, const PixelLine& l, int x, __m128i still) {
            const int64_t at = 2 * static_cast<int64_t>(x);
            const __m128i stillLow = _mm_unpacklo_epi8(still, still);
            const __m128i stillHigh = _mm_unpackhi_epi8(still, still);
            const __m128i interpolatedLow = Xmm::Avg(Xmm::LoadAligned(l.above + at), Xmm::LoadAligned(l.below + at));
            const __m128i interpolatedHigh =
                Xmm::Avg(Xmm::LoadAligned(l.above + at + 16), Xmm::LoadAligned(l.below + at + 16));
            x86::Put<Xmm, kStream>(out + at, Xmm::Select(stillLow, Xmm::LoadAligned(l.here + at), interpolatedLow));
            x86::Put<Xmm, kStream>(out + at + 16,
                                   Xmm::Select(stillHigh, Xmm::LoadAligned(l.here + at + 16), interpolatedHigh));
        }
    };

    template <typename Body>
    static void Steps(int width, Body&& body) {
        x86::ForRow<Step>(width, body, [](int64_t) {});
    }
};

}  // namespace

void PixelAdaptiveKernel_Sse2(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous,
                              int width, int height, int srcPitch, int dstPitch, int copyPitch,
                              const PixelAdaptiveBuffers& buffers) {
    x86::PixelAdaptiveWithStores<Sse2Pixels<Packing::kYuyv>>(src, dst, current, previous, width, height, srcPitch,
                                                             dstPitch, copyPitch, buffers);
}

void PixelAdaptiveKernelUyvy_Sse2(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous,
                                  int width, int height, int srcPitch, int dstPitch, int copyPitch,
                                  const PixelAdaptiveBuffers& buffers) {
    x86::PixelAdaptiveWithStores<Sse2Pixels<Packing::kUyvy>>(src, dst, current, previous, width, height, srcPitch,
                                                             dstPitch, copyPitch, buffers);
}

}  // namespace vp
