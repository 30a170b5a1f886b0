// SPDX-License-Identifier: MIT
// Scalar PixelAdaptiveKernel: the frame copy and the field copy first, then the even lines
// decided from the copies (the two plans of pixel_adaptive_plan.h), with rows one pixel at a
// time. A smoothed row is formed from its whole difference-map row, zero outside the row's
// width pixels. The luma of pixel x is byte 2x + l of its line, l the
// packing's luma offset (kernels/packing.h); the decision covers both bytes of a pixel.
#include "common/byte_ops.h"
#include "kernels/packing.h"
#include "kernels/scalar_rows.h"
#include "kernels/two_frame/pixel_adaptive.h"
#include "kernels/two_frame/pixel_adaptive_plan.h"

namespace vp {
namespace {

using scalar::LineRows;

// avg(avg(d(x - 1), d(x)), avg(d(x + 1), d(x + 2))) of one difference-map row.
uint8_t Smoothed(const uint8_t* values, int width, int x) {
    const auto d = [&](int at) { return at < 0 || at >= width ? uint8_t{0} : values[at]; };
    // With rounded averages a lone difference of 40 gives Avg(0, 40) = 20, then Avg(20, 0) = 10,
    // and spreads to four outputs, from two pixels left of it to one pixel right.
    return Avg(Avg(d(x - 1), d(x)), Avg(d(x + 1), d(x + 2)));
}

// The memory follows a higher measure at once and moves halfway towards a lower one.
uint8_t UpdateMemory(uint8_t memory, uint8_t measure) {
    // Against a measure of 0 a memory of 40 falls to 20 and then 10, so it takes two frames to
    // drop to kStaticMotion or less.
    return memory <= measure ? measure : Avg(memory, measure);
}

template <Packing kPacking>
struct PixelRows {
    static void Copy(const uint8_t* s, uint8_t* d, int64_t n) { LineRows::Copy(s, d, n); }

    static constexpr int kLuma = PairBytes<kPacking>::kLuma;

    static void DiffRow(const PixelFrames& f, int r, uint8_t* out) {
        const uint8_t* c = f.CurrentLine(r);
        const uint8_t* p = f.PreviousLine(r);
        uint8_t* values = f.DiffValues(r);
        for (int x = 0; x < f.width; ++x) values[x] = AbsDiff(c[2 * x + kLuma], p[2 * x + kLuma]);
        if (out == nullptr) return;
        for (int x = 0; x < f.width; ++x) out[x] = Smoothed(values, f.width, x);
    }

    static void DecideLine(const PixelFrames& f, int i, uint8_t* out) {
        // No smoothed output here: rows A and B still hold lines i - 1 and i, which the loop reads
        // first.
        DiffRow(f, i + 1, nullptr);
        DiffRow(f, i + 2, nullptr);
        const PixelLine l(f, i);
        for (int x = 0; x < f.width; ++x) {
            // Read before the overwrite below, which leaves lines i + 1 and i + 2 for the next
            // even line; lines must therefore be decided in ascending order.
            const uint8_t p = l.rowA[x];
            const uint8_t q = l.rowB[x];
            const uint8_t a = Smoothed(l.valuesBelow, f.width, x);
            const uint8_t b = Smoothed(l.valuesAfter, f.width, x);
            l.rowA[x] = a;
            l.rowB[x] = b;
            // Lines i and i + 1 share this term. Each of a measure's three lines weighs about a
            // quarter: p = 40 with the rest 0 gives v0 = 10 and v1 = 0.
            const uint8_t m = Avg(q, a);
            const uint8_t v0 = Avg(m, Avg(p, 0));
            const uint8_t v1 = Avg(m, Avg(b, 0));
            l.memory0[x] = UpdateMemory(l.memory0[x], v0);
            l.memory1[x] = UpdateMemory(l.memory1[x], v1);
            // Tests the memories just updated, so new motion takes effect in the same frame; 12
            // still counts as static, 13 does not.
            const bool still = l.memory0[x] <= kStaticMotion && l.memory1[x] <= kStaticMotion;
            for (int64_t k = 2 * x; k < 2 * x + 2; ++k) out[k] = still ? l.here[k] : Avg(l.above[k], l.below[k]);
        }
    }

    static void ToCopy(const uint8_t* s, uint8_t* c, int64_t n) { LineRows::Copy(s, c, n); }
    static void ToBoth(const uint8_t* s, uint8_t* c, uint8_t* d, int64_t n) {
        LineRows::Copy(s, c, n);
        LineRows::Copy(s, d, n);
    }
};

// Every source line into the copy and each odd one into the destination, then the
// decisions from the two copies.
template <Packing kPacking>
void PixelAdaptiveFrame(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous, int width,
                        int height, int srcPitch, int dstPitch, int copyPitch, const PixelAdaptiveBuffers& buffers) {
    using Rows = PixelRows<kPacking>;
    PixelAdaptiveCopyPlan<Rows>(src, current, dst, width, height, srcPitch, copyPitch, dstPitch);
    PixelAdaptivePlan<Rows>(dst, current, previous, width, height, copyPitch, dstPitch, buffers);
}

}  // namespace

void PixelAdaptiveKernel_Scalar(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous,
                                int width, int height, int srcPitch, int dstPitch, int copyPitch,
                                const PixelAdaptiveBuffers& buffers) {
    PixelAdaptiveFrame<Packing::kYuyv>(src, dst, current, previous, width, height, srcPitch, dstPitch, copyPitch,
                                       buffers);
}

void PixelAdaptiveKernelUyvy_Scalar(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous,
                                    int width, int height, int srcPitch, int dstPitch, int copyPitch,
                                    const PixelAdaptiveBuffers& buffers) {
    PixelAdaptiveFrame<Packing::kUyvy>(src, dst, current, previous, width, height, srcPitch, dstPitch, copyPitch,
                                       buffers);
}

}  // namespace vp
