// The frame plan of BlockAdaptiveKernel, written once for both twins: the groups of
// eight lines, then the lines after them by pairs mod 4 (block_adaptive.h), then the
// last line of an odd height. A twin supplies the rows as a type with static functions
// over a BlockFrames:
//   Block<kTail>(g)            the lines of BlockGroup g: a group of eight (kTail false;
//                              reads line first + 8 too) or the four-line tail;
//   TailLine(l, average)       the odd tail line of BlockLine l, kept or averaged;
//   KeepEvenLine(f, r)         an even line, copied to the destination and the history.
// Each writes the history lines it covers with the source as it came in.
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
    uint8_t* H(int r) const { return LineAt(history, r, historyPitch); }
};

// The lines of the group (or, with `tail`, the four-line tail) whose first line is
// `first`: source lines first .. first + 8 (the last one only for a group), destination
// and history lines first .. first + 7. A group touches 25 lines at once, more streams
// than the hardware prefetchers follow, so FetchAhead names the next group's source,
// history and destination lines, as far as they lie inside the frame, for a twin to
// fetch early.
struct BlockGroup {
    BlockGroup(const BlockFrames& f, int firstLine, bool tail)
        : frames(f), first(firstLine), next(firstLine + kBlockGroupLines) {
        for (int i = 0; i < kBlockGroupLines; ++i) {
            s[i] = f.S(first + i);
            d[i] = f.D(first + i);
            h[i] = f.H(first + i);
        }
        s[kBlockGroupLines] = tail ? nullptr : f.S(next);
        const int left = f.height - next - 1;
        fetchLines = tail ? 0 : (left < kBlockGroupLines ? left : kBlockGroupLines);
    }

    // fetch(p) for the bytes at offset x of each line the next group reads first.
    template <typename Fetch>
    void FetchAhead(int64_t x, Fetch fetch) const {
        for (int i = 0; i < fetchLines; ++i) {
            fetch(frames.S(next + 1 + i) + x);
            fetch(frames.H(next + i) + x);
            fetch(frames.D(next + i) + x);
        }
    }

    const BlockFrames& frames;
    int first;
    const uint8_t* s[kBlockGroupLines + 1];
    uint8_t* d[kBlockGroupLines];
    uint8_t* h[kBlockGroupLines];
    int next;
    int fetchLines;
};

// An odd line of the tail: its source, the even source lines around it, its destination
// and history lines, and the bytes of a line.
struct BlockLine {
    BlockLine(const BlockFrames& f, int line)
        : s(f.S(line)), above(f.S(line - 1)), below(f.S(line + 1)), d(f.D(line)), h(f.H(line)), n(f.n) {}

    const uint8_t* s;
    const uint8_t* above;
    const uint8_t* below;
    uint8_t* d;
    uint8_t* h;
    int64_t n;
};

template <typename Rows>
void BlockAdaptivePlan(uint8_t* dst, uint8_t* history, const uint8_t* src, int width, int height, int srcPitch,
                       int dstPitch, int historyPitch) {
    const BlockFrames f{dst, history, src, srcPitch, dstPitch, historyPitch, LineBytes(width), height};
    const int pairs = height / 2;
    const int groups = (pairs - 1) / 4;
    for (int g = 0; g < groups; ++g) Rows::template Block<false>(BlockGroup(f, kBlockGroupLines * g, false));
    const int tail = kBlockGroupLines * groups;
    switch (pairs % 4) {
        case 1:
            Rows::KeepEvenLine(f, tail);
            Rows::TailLine(BlockLine(f, tail + 1), false);
            break;
        case 2:
            Rows::KeepEvenLine(f, tail);
            Rows::KeepEvenLine(f, tail + 2);
            Rows::TailLine(BlockLine(f, tail + 1), true);
            Rows::TailLine(BlockLine(f, tail + 3), false);
            break;
        case 3:
            Rows::KeepEvenLine(f, tail);
            Rows::KeepEvenLine(f, tail + 2);
            Rows::KeepEvenLine(f, tail + 4);
            Rows::TailLine(BlockLine(f, tail + 1), false);
            Rows::TailLine(BlockLine(f, tail + 3), true);
            Rows::TailLine(BlockLine(f, tail + 5), false);
            break;
        default:
            Rows::template Block<true>(BlockGroup(f, tail, true));
            break;
    }
    // The last line of an odd height has no odd line after it: the current line.
    if (height & 1) Rows::KeepEvenLine(f, height - 1);
}

}  // namespace vp

#endif  // VP_KERNELS_TWO_FRAME_BLOCK_ADAPTIVE_PLAN_H
