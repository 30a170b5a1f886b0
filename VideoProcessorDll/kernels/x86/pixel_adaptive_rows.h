// SPDX-License-Identifier: MIT
// The pixel plan at every x86 level (PixelAdaptiveTakenPlan): the rows written once over a
// level's pixel steps, and the store kinds: a large frame streams its destination, which
// is not read again during the frame, and a fence orders the streamed stores before the
// caller goes on. Internal linkage, as in byte_vectors.h.
//
// Each source line is loaded once, by the step that first needs its differences (and
// fetched into the cache a line pair before): the same loads go into the frame copy (plain
// stores, as the decisions read the copy back at once and the next frame compares with it)
// and, for an odd line, into the destination. Each even line is decided in one pass that also takes the two lines it brings in and smooths
// their differences from registers (the neighbours of a step come from the steps beside
// it, zero beyond the row). Nothing reads the difference map back, so these rows leave its
// values as they were instead of writing them: that saves a store per vector and half a
// frame of memory traffic, and changes no output, memory or smoothed row (the map's zero
// margins are not read either).
//
// A level (the Level of PixelRows) supplies its vector form F, kStepPixels, and:
//   Steps(width, body)           body(x, Step()) over a row of width pixels, in the
//                                level's steps (types with kLanes pixels);
//   ForBytes(n, body)            body(x, G()) over the n bytes of a line, in byte forms G;
//   Take<kStream, kToDst>(s, c, d, p, x, width)
//                                the source bytes of the kStepPixels pixels at x of line s
//                                stored into copy line c (and destination line d), and
//                                |luma(s) - luma(p)| of those pixels; zero from the width on;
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

template <class Level, bool kStreamOut>
struct PixelRows {
    using F = typename Level::F;
    using V = typename F::V;

    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) { Level::template Copy<kStreamOut>(s, d, n); }

    // Source line r into the copy, and into the destination too (toDst), from the same loads.
    static void Take(const PixelFrames& f, const PixelSource& t, int r, bool toDst) {
        const uint8_t* s = t.SourceLine(r);
        uint8_t* c = t.CopyLine(r);
        uint8_t* d = t.OutLine(r);
        Level::ForBytes(LineBytes(f.width), [&](int64_t x, auto form) {
            using G = decltype(form);
            const auto v = G::Load(s + x);
            G::Store(c + x, v);
            if (toDst) Put<G, kStreamOut>(d + x, v);
        });
    }

    // Take with the smoothing of line r's differences into out.
    static void TakeRow(const PixelFrames& f, const PixelSource& t, int r, uint8_t* out) {
        if (r & 1) {
            TakeAndSmooth<true>(f, t, r, out);
        } else {
            TakeAndSmooth<false>(f, t, r, out);
        }
    }

    static void DecideLine(const PixelFrames& f, const PixelSource& t, int i, uint8_t* out) {
        const PixelLine l(f, i);
        const V zero = F::Zero();
        const int width = f.width;
        // Line i + 1 is odd: it goes into the destination too (the field copy).
        const uint8_t* sBelow = t.SourceLine(i + 1);
        const uint8_t* sAfter = t.SourceLine(i + 2);
        uint8_t* cBelow = t.CopyLine(i + 1);
        uint8_t* cAfter = t.CopyLine(i + 2);
        uint8_t* dBelow = t.OutLine(i + 1);
        uint8_t* dAfter = t.OutLine(i + 2);  // not written: an even line is decided
        const auto takeBelow = [&](int x) {
            return Level::template Take<kStreamOut, true>(sBelow, cBelow, dBelow, l.previousBelow, x, width);
        };
        const auto takeAfter = [&](int x) {
            return Level::template Take<kStreamOut, false>(sAfter, cAfter, dAfter, l.previousAfter, x, width);
        };
        // The source lines the next decided line takes, fetched a line pair ahead: the host's
        // frame comes from memory, and without the fetch the decisions wait on its loads
        // (the mode ran at two thirds of its speed). The last line stands in near the end, so
        // that no address outside the frame is formed.
        const uint8_t* aheadBelow = t.SourceLine(i + 3 < f.height ? i + 3 : f.height - 1);
        const uint8_t* aheadAfter = t.SourceLine(i + 4 < f.height ? i + 4 : f.height - 1);
        V diffBelowBefore = zero, diffBelow = takeBelow(0);
        V diffAfterBefore = zero, diffAfter = takeAfter(0);
        Level::Steps(width, [&](int x, auto step) {
            using S = decltype(step);
            const int next = x + Level::kStepPixels;
            Prefetch(aheadBelow + 2 * static_cast<int64_t>(x));
            Prefetch(aheadAfter + 2 * static_cast<int64_t>(x));
            const V diffBelowNext = takeBelow(next);
            const V diffAfterNext = takeAfter(next);
            const V p = S::LoadRow(l.rowA + x);
            const V q = S::LoadRow(l.rowB + x);
            const V a = Level::Smooth(diffBelowBefore, diffBelow, diffBelowNext);
            const V b = Level::Smooth(diffAfterBefore, diffAfter, diffAfterNext);
            S::template StoreRow<false>(l.rowA + x, a);
            S::template StoreRow<false>(l.rowB + x, b);
            diffBelowBefore = diffBelow;
            diffBelow = diffBelowNext;
            diffAfterBefore = diffAfter;
            diffAfter = diffAfterNext;

            const V m = F::Avg(q, a);
            const V v0 = F::Avg(m, F::Avg(p, zero));
            const V v1 = F::Avg(m, F::Avg(b, zero));
            // max(v, avg(memory, v)) is v when memory <= v and avg(memory, v) otherwise.
            const V m0 = F::MaxU(v0, F::Avg(S::LoadRow(l.memory0 + x), v0));
            const V m1 = F::MaxU(v1, F::Avg(S::LoadRow(l.memory1 + x), v1));
            S::template StoreRow<false>(l.memory0 + x, m0);
            S::template StoreRow<false>(l.memory1 + x, m1);
            // Lines i - 1 and i + 1 of the copy: the steps before have stored this step's bytes.
            S::template Output<kStreamOut>(out, l, x, Level::Still(m0, m1));
        });
    }

private:
    template <bool kToDst>
    static void TakeAndSmooth(const PixelFrames& f, const PixelSource& t, int r, uint8_t* out) {
        const uint8_t* s = t.SourceLine(r);
        uint8_t* c = t.CopyLine(r);
        uint8_t* d = t.OutLine(r);
        const uint8_t* p = f.PreviousLine(r);
        const auto take = [&](int x) { return Level::template Take<kStreamOut, kToDst>(s, c, d, p, x, f.width); };
        V before = F::Zero(), here = take(0);
        Level::Steps(f.width, [&](int x, auto step) {
            using S = decltype(step);
            const V after = take(x + Level::kStepPixels);
            S::template StoreRow<false>(out + x, Level::Smooth(before, here, after));
            before = here;
            here = after;
        });
    }
};

// A large aligned destination is streamed (the host reads it afterwards).
template <class Level>
void PixelAdaptiveWithStores(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous, int width,
                             int height, int srcPitch, int dstPitch, int copyPitch,
                             const PixelAdaptiveBuffers& buffers) {
    WithDestinationStores(dst, dstPitch, LineBytes(width), height, [&](auto outKind) {
        PixelAdaptiveTakenPlan<PixelRows<Level, decltype(outKind)::kStream>>(
            src, dst, current, previous, width, height, srcPitch, dstPitch, copyPitch, buffers);
    });
}

}  // namespace
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_PIXEL_ADAPTIVE_ROWS_H
