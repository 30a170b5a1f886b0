// SPDX-License-Identifier: MIT
// The frame plans of PixelAdaptiveKernel. The scalar twin runs two, as the mode is
// described: PixelAdaptiveCopyPlan (the frame copy and the field copy) and then
// PixelAdaptivePlan (the even lines from the two copies). The vector levels run one,
// PixelAdaptiveTakenPlan, which takes each source line into the copies when the decisions
// first need it. A twin supplies the rows as a type with static functions:
//   Copy(s, d, n)          a whole line into the destination;
//   DiffRow(f, r, out)     difference-map row r and, when out is given, its smoothing;
//   DecideLine(f, i, out)  even line i (pixel_adaptive.h): brings in map rows i + 1 and
//                          i + 2, moves smoothed rows A and B from lines i - 1 and i to
//                          i + 1 and i + 2, updates memory rows i and i + 1;
// for the copy plan ToCopy(s, c, n) and ToBoth(s, c, d, n), a source line into the
// frame copy, or into the copy and the destination; and for the taken plan
//   Take(f, t, r, toDst)     source line r into the copy, and the destination too;
//   TakeRow(f, t, r, out)    the same for line r with the smoothing of its differences;
//   DecideLine(f, t, i, out) as DecideLine, taking source lines i + 1 and i + 2 (the odd
//                            one into the destination too) from the loads it decides with.
#ifndef VP_KERNELS_TWO_FRAME_PIXEL_ADAPTIVE_PLAN_H
#define VP_KERNELS_TWO_FRAME_PIXEL_ADAPTIVE_PLAN_H

#include <cstddef>
#include <cstdint>

#include "common/frame_size.h"
#include "kernels/two_frame/pixel_adaptive.h"

namespace vp {

// The two frame copies and the working buffers of one call.
struct PixelFrames {
    const uint8_t* current;
    const uint8_t* previous;
    int width;
    int height;
    int copyPitch;
    const PixelAdaptiveBuffers& buffers;

    const uint8_t* CurrentLine(int r) const { return LineAt(current, r, copyPitch); }
    const uint8_t* PreviousLine(int r) const { return LineAt(previous, r, copyPitch); }
    // Values of difference-map row r (the zero margins lie around them).
    uint8_t* DiffValues(int r) const {
        return buffers.diffMap + static_cast<ptrdiff_t>(r) * buffers.diffStride + kDiffMargin;
    }
    uint8_t* RowA() const { return buffers.smoothRows; }
    uint8_t* RowB() const { return buffers.smoothRows + width; }
    uint8_t* Memory(int r) const { return buffers.motionMemory + static_cast<ptrdiff_t>(r) * width; }
};

// The rows that deciding even line i reads and writes: current lines i - 1 .. i + 2,
// previous lines i + 1 and i + 2, the two map rows it brings in, smoothed rows A and B,
// and memory rows i and i + 1.
struct PixelLine {
    PixelLine(const PixelFrames& f, int i)
        : above(f.CurrentLine(i - 1)),
          here(f.CurrentLine(i)),
          below(f.CurrentLine(i + 1)),
          after(f.CurrentLine(i + 2)),
          previousBelow(f.PreviousLine(i + 1)),
          previousAfter(f.PreviousLine(i + 2)),
          valuesBelow(f.DiffValues(i + 1)),
          valuesAfter(f.DiffValues(i + 2)),
          rowA(f.RowA()),
          rowB(f.RowB()),
          memory0(f.Memory(i)),
          memory1(f.Memory(i + 1)) {}

    const uint8_t* above;
    const uint8_t* here;
    const uint8_t* below;
    const uint8_t* after;
    const uint8_t* previousBelow;
    const uint8_t* previousAfter;
    uint8_t* valuesBelow;
    uint8_t* valuesAfter;
    uint8_t* rowA;
    uint8_t* rowB;
    uint8_t* memory0;
    uint8_t* memory1;
};

// The source of one call and the frames its lines are taken into: the frame copy at the
// copy pitch and, for the field copy, the destination.
struct PixelSource {
    const uint8_t* src;
    int srcPitch;
    uint8_t* copy;
    int copyPitch;
    uint8_t* dst;
    int dstPitch;

    const uint8_t* SourceLine(int r) const { return LineAt(src, r, srcPitch); }
    uint8_t* CopyLine(int r) const { return LineAt(copy, r, copyPitch); }
    uint8_t* OutLine(int r) const { return LineAt(dst, r, dstPitch); }
};

template <typename Rows>
void PixelAdaptivePlan(uint8_t* dst, const uint8_t* current, const uint8_t* previous, int width, int height,
                       int copyPitch, int dstPitch, const PixelAdaptiveBuffers& buffers) {
    const PixelFrames f{current, previous, width, height, copyPitch, buffers};
    const int64_t n = LineBytes(width);
    Rows::Copy(f.CurrentLine(0), dst, n);
    // Row 0 belongs to the map too; the smoothing starts from lines 1 and 2.
    Rows::DiffRow(f, 0, nullptr);
    Rows::DiffRow(f, 1, f.RowA());
    Rows::DiffRow(f, 2, f.RowB());
    int i = 2;
    for (; i < height - 2; i += 2) Rows::DecideLine(f, i, LineAt(dst, i, dstPitch));
    // The rows no decided line brought in: line 3 of a 4-line frame, the last line of an
    // even height.
    for (int r = i + 1; r < height; ++r) Rows::DiffRow(f, r, nullptr);

    Rows::Copy(f.CurrentLine(height - 2), LineAt(dst, height - 2, dstPitch), n);
    // An odd height ends on an even line that no rule above reaches; it keeps the
    // current frame's line rather than whatever the destination held.
    if (height & 1) Rows::Copy(f.CurrentLine(height - 1), LineAt(dst, height - 1, dstPitch), n);
}

// Every source line into the copy and each odd one into the destination too.
template <typename Rows>
void PixelAdaptiveCopyPlan(const uint8_t* src, uint8_t* copy, uint8_t* dst, int width, int height, int srcPitch,
                           int copyPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    // Each line writes its own lines only, so the source's lines are read in the order they
    // lie in memory (a bottom-up frame from its last line up), which the prefetchers follow.
    const bool bottomUp = srcPitch < 0;
    for (int k = 0; k < height; ++k) {
        const int r = bottomUp ? height - 1 - k : k;
        const uint8_t* s = LineAt(src, r, srcPitch);
        uint8_t* c = LineAt(copy, r, copyPitch);
        if (r & 1) {
            Rows::ToBoth(s, c, LineAt(dst, r, dstPitch), n);
        } else {
            Rows::ToCopy(s, c, n);
        }
    }
}

// PixelAdaptivePlan with the copies made on the way: a source line goes into the copy (and
// an odd one into the destination) when the first decision needing it takes it, so every
// source line is loaded once. The destination's even line i is written after source lines
// up to i + 2 have been taken, which is what lets the source be the destination (in place).
template <typename Rows>
void PixelAdaptiveTakenPlan(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous, int width,
                            int height, int srcPitch, int dstPitch, int copyPitch, const PixelAdaptiveBuffers& buffers) {
    const PixelFrames f{current, previous, width, height, copyPitch, buffers};
    const PixelSource t{src, srcPitch, current, copyPitch, dst, dstPitch};
    // Line 0 is also the destination's first line.
    Rows::Take(f, t, 0, true);
    Rows::TakeRow(f, t, 1, f.RowA());
    Rows::TakeRow(f, t, 2, f.RowB());
    int i = 2;
    for (; i < height - 2; i += 2) Rows::DecideLine(f, t, i, LineAt(dst, i, dstPitch));
    // The lines no decided line took: line 3 of a 4-line frame, the last line of an even height.
    for (int r = i + 1; r < height; ++r) Rows::Take(f, t, r, (r & 1) != 0);

    const int64_t n = LineBytes(width);
    Rows::Copy(f.CurrentLine(height - 2), LineAt(dst, height - 2, dstPitch), n);
    if (height & 1) Rows::Copy(f.CurrentLine(height - 1), LineAt(dst, height - 1, dstPitch), n);
}

}  // namespace vp

#endif  // VP_KERNELS_TWO_FRAME_PIXEL_ADAPTIVE_PLAN_H
