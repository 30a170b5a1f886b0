// SPDX-License-Identifier: MIT
// The frame plan of BlockAdaptiveKernel, written once for both twins: the groups of
// eight lines, then the lines after them by pairs mod 4 (block_adaptive.h), then the
// last line of an odd height. A twin supplies the rows as a type with static functions
// over a BlockFrames:
//   Group(f, first)            lines first .. first + 7 as a group (reads first + 8 too);
//   TailBlock(f, first)        the same lines as the four-line tail;
//   TailLine(f, line, average) an odd tail line, kept or averaged;
//   KeepEvenLine(f, r)         an even line, copied to the destination.
// Each writes the history of the odd lines it covers with the source as it came in.
#ifndef VP_KERNELS_TWO_FRAME_BLOCK_ADAPTIVE_PLAN_H
#define VP_KERNELS_TWO_FRAME_BLOCK_ADAPTIVE_PLAN_H

#include <cstdint>

#include "common/frame_size.h"

namespace vp {

constexpr int kBlockGroupLines = 8;

// The three frames of one call, the bytes of a line (2 x width) and the lines.
struct BlockFrames {
    uint8_t* dst;
    uint8_t* history;
    const uint8_t* src;
    int srcPitch, dstPitch, historyPitch;
    int64_t n;
    int height;

    const uint8_t* S(int r) const { return LineAt(src, r, srcPitch); }
    uint8_t* D(int r) const { return LineAt(dst, r, dstPitch); }
    // The history keeps the odd lines only, the only ones the block test reads: odd
    // line r in history row r / 2.
    uint8_t* H(int r) const { return LineAt(history, r >> 1, historyPitch); }
};

template <typename Rows>
void BlockAdaptivePlan(uint8_t* dst, uint8_t* history, const uint8_t* src, int width, int height, int srcPitch,
                       int dstPitch, int historyPitch) {
    const BlockFrames f{dst, history, src, srcPitch, dstPitch, historyPitch, LineBytes(width), height};
    const int pairs = height / 2;
    const int groups = (pairs - 1) / 4;
    for (int g = 0; g < groups; ++g) Rows::Group(f, kBlockGroupLines * g);
    const int tail = kBlockGroupLines * groups;
    switch (pairs % 4) {
        case 1:
            Rows::KeepEvenLine(f, tail);
            Rows::TailLine(f, tail + 1, false);
            break;
        case 2:
            Rows::KeepEvenLine(f, tail);
            Rows::KeepEvenLine(f, tail + 2);
            Rows::TailLine(f, tail + 1, true);
            Rows::TailLine(f, tail + 3, false);
            break;
        case 3:
            Rows::KeepEvenLine(f, tail);
            Rows::KeepEvenLine(f, tail + 2);
            Rows::KeepEvenLine(f, tail + 4);
            Rows::TailLine(f, tail + 1, false);
            Rows::TailLine(f, tail + 3, true);
            Rows::TailLine(f, tail + 5, false);
            break;
        default:
            Rows::TailBlock(f, tail);
            break;
    }
    // The last line of an odd height has no odd line after it: the current line.
    if (height & 1) Rows::KeepEvenLine(f, height - 1);
}

}  // namespace vp

#endif  // VP_KERNELS_TWO_FRAME_BLOCK_ADAPTIVE_PLAN_H
