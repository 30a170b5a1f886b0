// SPDX-License-Identifier: MIT
// The pixel plans at every x86 level: the rows of both kernels written once, the kernel's
// over a level's pixel steps and the copy kernel's over the vector forms of
// byte_vectors.h, and the store kinds of both plans: large frames stream what is not read
// again during the frame, and a fence orders the streamed stores before the caller goes
// on. Internal linkage, as in byte_vectors.h.
//
// Each even line is decided in one pass that also computes the two difference rows it
// brings in and smooths them from registers (the neighbours of a step come from the steps
// beside it, zero beyond the row). Nothing reads the difference map back, so these rows
// leave its values as they were instead of writing them: that saves a store per vector
// and half a frame of memory traffic, and changes no output, memory or smoothed row (the
// map's zero margins are not read either).
//
// A level (the Level of PixelRows) supplies its vector form F, kStepPixels, and:
//   Steps(width, body)           body(x, Step()) over a row of width pixels, in the
//                                level's steps (types with kLanes pixels);
//   Difference(c, p, x, width)   |luma(c) - luma(p)| of the kStepPixels pixels at x, zero
//                                from the width on;
//   Smooth(before, here, after)  avg(avg(d(x - 1), d(x)), avg(d(x + 1), d(x + 2))) for the
//                                pixels of `here`, between the differences beside it;
//   Still(m0, m1)                a lane mask: neither memory above kStaticMotion;
// and each step Step::LoadRow(p), Step::StoreRow<kStream>(p, v) on buffer rows, and
// Step::Output<kStream>(out, line, x, still), the destination bytes of its pixels: the
// current frame's where still, the average of the odd lines around them elsewhere.
#ifndef VP_KERNELS_X86_PIXEL_ADAPTIVE_ROWS_H
#define VP_KERNELS_X86_PIXEL_ADAPTIVE_ROWS_H

#include <cstdint>

#include "common/frame_size.h"
#include "kernels/two_frame/pixel_adaptive_plan.h"
#include "kernels/x86/byte_vectors.h"

namespace vp {
namespace x86 {
namespace {

// Rows of the copy kernel in the forms Forms (widest first): the frame copy with plain
// stores, the destination streamed (kStreamOut); an odd line goes to both from the same
// loads.
template <bool kStreamOut, class... Forms>
struct PixelCopyRows {
    static void ToCopy(const uint8_t* s, uint8_t* c, int64_t n) { CopyRow<false, Forms...>(s, c, n); }
    static void ToBoth(const uint8_t* s, uint8_t* c, uint8_t* d, int64_t n) {
        ForRow<Forms...>(
            n,
            [&](int64_t x, auto form) {
                using F = decltype(form);
                const auto v = F::Load(s + x);
                F::Store(c + x, v);
                Put<F, kStreamOut>(d + x, v);
            },
            [&](int64_t x) { c[x] = d[x] = s[x]; });
    }
};

template <class Level, bool kStreamOut>
struct PixelRows {
    using F = typename Level::F;
    using V = typename F::V;

    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) { Level::template Copy<kStreamOut>(s, d, n); }

    // Only the smoothing of row r is kept (into out); a row without one is not needed.
    static void DiffRow(const PixelFrames& f, int r, uint8_t* out) {
        if (out == nullptr) return;
        const uint8_t* c = f.CurrentLine(r);
        const uint8_t* p = f.PreviousLine(r);
        V before = F::Zero(), here = Level::Difference(c, p, 0, f.width);
        Level::Steps(f.width, [&](int x, auto step) {
            using S = decltype(step);
            const V after = Level::Difference(c, p, x + Level::kStepPixels, f.width);
            S::template StoreRow<false>(out + x, Level::Smooth(before, here, after));
            before = here;
            here = after;
        });
    }

    static void DecideLine(const PixelFrames& f, int i, uint8_t* out) {
        const PixelLine l(f, i);
        const V zero = F::Zero();
        const int width = f.width;
        V dBelowBefore = zero, dBelow = Level::Difference(l.below, l.previousBelow, 0, width);
        V dAfterBefore = zero, dAfter = Level::Difference(l.after, l.previousAfter, 0, width);
        Level::Steps(width, [&](int x, auto step) {
            using S = decltype(step);
            const int next = x + Level::kStepPixels;
            const V dBelowNext = Level::Difference(l.below, l.previousBelow, next, width);
            const V dAfterNext = Level::Difference(l.after, l.previousAfter, next, width);
            const V p = S::LoadRow(l.rowA + x);
            const V q = S::LoadRow(l.rowB + x);
            const V a = Level::Smooth(dBelowBefore, dBelow, dBelowNext);
            const V b = Level::Smooth(dAfterBefore, dAfter, dAfterNext);
            S::template StoreRow<false>(l.rowA + x, a);
            S::template StoreRow<false>(l.rowB + x, b);
            dBelowBefore = dBelow;
            dBelow = dBelowNext;
            dAfterBefore = dAfter;
            dAfter = dAfterNext;

            const V m = F::Avg(q, a);
            const V v0 = F::Avg(m, F::Avg(p, zero));
            const V v1 = F::Avg(m, F::Avg(b, zero));
            // max(v, avg(memory, v)) is v when memory <= v and avg(memory, v) otherwise.
            const V m0 = F::MaxU(v0, F::Avg(S::LoadRow(l.memory0 + x), v0));
            const V m1 = F::MaxU(v1, F::Avg(S::LoadRow(l.memory1 + x), v1));
            S::template StoreRow<false>(l.memory0 + x, m0);
            S::template StoreRow<false>(l.memory1 + x, m1);
            S::template Output<kStreamOut>(out, l, x, Level::Still(m0, m1));
        });
    }
};

// The kernel reads the copy right after this pass, so its stores stay in the cache; a
// large aligned destination is streamed, as the host reads it only after the frame.
template <class... Forms>
void PixelAdaptiveCopyWithStores(const uint8_t* src, uint8_t* copy, uint8_t* dst, int width, int height,
                                 int srcPitch, int copyPitch, int dstPitch) {
    const bool streamOut = UseStreamingStores(dst, dstPitch, LineBytes(width), height);
    WithStoreKind(streamOut, [&](auto outKind) {
        PixelAdaptiveCopyPlan<PixelCopyRows<decltype(outKind)::kStream, Forms...>>(src, copy, dst, width, height,
                                                                               srcPitch, copyPitch, dstPitch);
    });
    if (streamOut) _mm_sfence();
}

// A large aligned destination is streamed (the host reads it afterwards).
template <class Level>
void PixelAdaptiveWithStores(uint8_t* dst, const uint8_t* current, const uint8_t* previous, int width, int height,
                             int copyPitch, int dstPitch, const PixelAdaptiveBuffers& buffers) {
    WithDestinationStores(dst, dstPitch, LineBytes(width), height, [&](auto outKind) {
        PixelAdaptivePlan<PixelRows<Level, decltype(outKind)::kStream>>(dst, current, previous, width, height,
                                                                        copyPitch, dstPitch, buffers);
    });
}

}  // namespace
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_PIXEL_ADAPTIVE_ROWS_H
