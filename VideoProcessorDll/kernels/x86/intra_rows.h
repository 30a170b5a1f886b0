// SPDX-License-Identifier: MIT
// The intra kernels at every x86 level: their frame plans (intra_plan.h) with rows written
// once over the vector forms of byte_vectors.h, Forms naming a level's forms widest first
// (Xmm for SSE2; Ymm, Xmm for AVX2). Loads and stores are unaligned; a large aligned
// destination is streamed. Internal linkage, as in byte_vectors.h.
#ifndef VP_KERNELS_X86_INTRA_ROWS_H
#define VP_KERNELS_X86_INTRA_ROWS_H

#include <cstdint>

#include "common/byte_ops.h"
#include "common/frame_size.h"
#include "kernels/intra/intra_plan.h"
#include "kernels/x86/byte_vectors.h"

namespace vp {
namespace x86 {
namespace {

// The line interpolation reads every other line and the blend four lines at once, more
// than the hardware prefetchers follow: the lines a later pass reads are fetched early,
// once per 64 bytes.
inline void FetchLines(int64_t x, const uint8_t* ahead0, const uint8_t* ahead1) {
    if ((x & 63) == 0) {
        Prefetch(ahead0 + x);
        Prefetch(ahead1 + x);
    }
}

template <bool kStream, class... Forms>
struct InterpolateRows : LineRows<kStream, Forms...> {
    // Lines 2k .. 2k + 3 from one load of each even line per vector. In place, every store
    // writes either the bytes it loaded (even lines) or an odd line, which is never read.
    static void TwoPairs(const uint8_t* e0, const uint8_t* e1, const uint8_t* e2, uint8_t* d0, uint8_t* d1,
                         uint8_t* d2, uint8_t* d3, int64_t n, const uint8_t* ahead0, const uint8_t* ahead1) {
        ForRow<Forms...>(
            n,
            [&](int64_t x, auto form) {
                using F = decltype(form);
                FetchLines(x, ahead0, ahead1);
                const auto v0 = F::Load(e0 + x), v1 = F::Load(e1 + x), v2 = F::Load(e2 + x);
                Put<F, kStream>(d0 + x, v0);
                Put<F, kStream>(d1 + x, F::Avg(v0, v1));
                Put<F, kStream>(d2 + x, v1);
                Put<F, kStream>(d3 + x, F::Avg(v1, v2));
            },
            [&](int64_t x) { TwoPairsByte(e0, e1, e2, d0, d1, d2, d3, x); });
    }
};

// Two vectors of form F per step of a row walk: a level whose vectors are narrow takes
// two at a time where that measures faster (the SSE2 blend).
template <class F>
struct Twice {
    using Unit = F;
    static constexpr int kLanes = 2 * F::kLanes;
};

template <class F>
struct UnitsOf {
    using Unit = F;
    static constexpr int kCount = 1;
};
template <class F>
struct UnitsOf<Twice<F>> {
    using Unit = F;
    static constexpr int kCount = 2;
};

template <bool kStream, class... Forms>
struct BlendRows : LineRows<kStream, typename UnitsOf<Forms>::Unit...> {
    // Both outputs of a vector are formed before either is stored, so in place each vector
    // reads only bytes it has not yet rewritten.
    static void BlendPair(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3, uint8_t* d1,
                          uint8_t* d2, int64_t n, const uint8_t* ahead0, const uint8_t* ahead1) {
        ForRow<Forms...>(
            n,
            [&](int64_t x, auto form) {
                using F = typename UnitsOf<decltype(form)>::Unit;
                FetchLines(x, ahead0, ahead1);
                for (int u = 0; u < UnitsOf<decltype(form)>::kCount; ++u, x += F::kLanes) {
                    const auto a = F::Load(s0 + x), b = F::Load(s1 + x), c = F::Load(s2 + x), e = F::Load(s3 + x);
                    const auto first = F::Avg(F::Avg(a, c), b);
                    const auto second = F::Avg(F::Avg(b, e), c);
                    Put<F, kStream>(d1 + x, first);
                    Put<F, kStream>(d2 + x, second);
                }
            },
            [&](int64_t x) {
                const uint8_t a = s0[x], b = s1[x], c = s2[x], e = s3[x];
                d1[x] = Avg(Avg(a, c), b);
                d2[x] = Avg(Avg(b, e), c);
            });
    }
};

// Runs Plan<Rows<kStream, Forms...>> with the destination stores the frame calls for.
template <template <bool, class...> class Rows, class... Forms, class RunPlan>
inline void WithIntraRows(const uint8_t* dst, int width, int height, int dstPitch, RunPlan&& runPlan) {
    WithDestinationStores(dst, dstPitch, LineBytes(width), height,
                          [&](auto kind) { runPlan(Rows<decltype(kind)::kStream, Forms...>()); });
}

template <class... Forms>
inline void FrameCopy(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    WithIntraRows<LineRows, Forms...>(dst, width, height, dstPitch, [&](auto rows) {
        CopyFramePlan<decltype(rows)>(src, dst, width, height, srcPitch, dstPitch);
    });
}

template <class... Forms>
inline void LineInterpolate(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    WithIntraRows<InterpolateRows, Forms...>(dst, width, height, dstPitch, [&](auto rows) {
        LineInterpolatePlan<decltype(rows)>(src, dst, width, height, srcPitch, dstPitch);
    });
}

template <class... Forms>
inline void Blend(const uint8_t* src, uint8_t* dst, int width, int height, int srcPitch, int dstPitch) {
    WithIntraRows<BlendRows, Forms...>(dst, width, height, dstPitch, [&](auto rows) {
        BlendPlan<decltype(rows)>(src, dst, width, height, srcPitch, dstPitch);
    });
}

}  // namespace
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_INTRA_ROWS_H
