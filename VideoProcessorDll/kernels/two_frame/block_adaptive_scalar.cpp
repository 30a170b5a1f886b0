// SPDX-License-Identifier: MIT
// Scalar BlockAdaptiveKernel: the block plan with byte-by-byte rows; every unit of a
// group or of the four-line tail is read into a block before any of it is written.
#include "common/byte_ops.h"
#include "kernels/scalar_rows.h"
#include "kernels/two_frame/block_adaptive.h"
#include "kernels/two_frame/block_adaptive_plan.h"

namespace vp {
namespace {

constexpr int kPartBytes = kBlockUnitBytes / 2;
constexpr int kLinesPerBlock = 4;

int Sad(const uint8_t* a, const uint8_t* b, int n) {
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += AbsDiff(a[i], b[i]);
    return sum;
}

// Both 8-byte parts of two units below `limit`.
bool BothPartsBelow(const uint8_t* a, const uint8_t* b, int limit) {
    return Sad(a, b, kPartBytes) < limit && Sad(a + kPartBytes, b + kPartBytes, kPartBytes) < limit;
}

using scalar::LineRows;

// The odd lines first + 1, first + 3, first + 5 and first + 7 at one unit: the current
// bytes and the previous frame's, read before anything of the unit is written.
struct Block {
    Block(const BlockFrames& f, int first, int64_t offset) {
        for (int i = 0; i < kLinesPerBlock; ++i) {
            LineRows::Copy(f.S(first + 1 + 2 * i) + offset, current[i], kBlockUnitBytes);
            LineRows::Copy(f.H(first + 1 + 2 * i) + offset, previous[i], kBlockUnitBytes);
        }
    }

    // T1 (left, lines 1 and 3), T2 (right, 1 and 3), T3 (left, 5 and 7), T4 (right, 5
    // and 7), in this order; the first that reaches the limit decides.
    bool Moves() const {
        for (int lines = 0; lines < kLinesPerBlock; lines += 2) {
            for (int part = 0; part < kBlockUnitBytes; part += kPartBytes) {
                const int sum = Sad(current[lines] + part, previous[lines] + part, kPartBytes) +
                                Sad(current[lines + 1] + part, previous[lines + 1] + part, kPartBytes);
                if (sum >= kBlockMotionSum) return true;
            }
        }
        return false;
    }

    // The new history: the source bytes as they came in.
    void SaveTo(const BlockFrames& f, int first, int64_t offset) const {
        for (int i = 0; i < kLinesPerBlock; ++i) {
            LineRows::Copy(current[i], f.H(first + 1 + 2 * i) + offset, kBlockUnitBytes);
        }
    }

    uint8_t current[kLinesPerBlock][kBlockUnitBytes];
    uint8_t previous[kLinesPerBlock][kBlockUnitBytes];
};

void AverageUnit(const BlockFrames& f, int line, int64_t offset) {
    LineRows::Average(f.S(line - 1) + offset, f.S(line + 1) + offset, f.D(line) + offset, kBlockUnitBytes);
}

struct BlockRows {
    static void KeepEvenLine(const BlockFrames& f, int r) { LineRows::Copy(f.S(r), f.D(r), f.n); }

    // Its source saved before the destination line is written.
    static void TailLine(const BlockFrames& f, int line, bool average) {
        LineRows::Copy(f.S(line), f.H(line), f.n);
        if (average) {
            LineRows::Average(f.S(line - 1), f.S(line + 1), f.D(line), f.n);
        } else {
            LineRows::Copy(f.S(line), f.D(line), f.n);
        }
    }

    static void Group(const BlockFrames& f, int first) {
        for (int i = 0; i < kLinesPerBlock; ++i) KeepEvenLine(f, first + 2 * i);
        for (int64_t offset = 0; offset < f.n; offset += kBlockUnitBytes) GroupUnit(f, first, offset);
    }

    static void TailBlock(const BlockFrames& f, int first) {
        for (int i = 0; i < kLinesPerBlock; ++i) KeepEvenLine(f, first + 2 * i);
        for (int64_t offset = 0; offset < f.n; offset += kBlockUnitBytes) TailUnit(f, first, offset);
    }

    // One unit of a group: a static block keeps its odd lines; in a moving one each odd
    // line keeps its bytes when it follows an edge or has hardly changed, and is
    // averaged otherwise.
    static void GroupUnit(const BlockFrames& f, int first, int64_t offset) {
        const Block block(f, first, offset);
        const bool moves = block.Moves();
        block.SaveTo(f, first, offset);
        for (int i = 0; i < kLinesPerBlock; ++i) {
            const int line = first + 1 + 2 * i;
            const uint8_t* c = block.current[i];
            bool keep = !moves;
            if (moves) {
                const uint8_t* above = f.S(line - 1) + offset;
                const uint8_t* below = f.S(line + 1) + offset;
                const bool edge = Sad(above, below, kBlockUnitBytes) > kEdgeSad;
                const bool followsEdge =
                    edge && (BothPartsBelow(c, above, kCloseSad) || BothPartsBelow(c, below, kCloseSad));
                const bool still = BothPartsBelow(c, block.previous[i], kStillSad);
                keep = followsEdge || still;
            }
            if (keep) {
                LineRows::Copy(c, f.D(line) + offset, kBlockUnitBytes);
            } else {
                AverageUnit(f, line, offset);
            }
        }
    }

    // One unit of the four-line tail: a moving block averages its first three odd
    // lines, with no further rule; the last odd line is always kept.
    static void TailUnit(const BlockFrames& f, int first, int64_t offset) {
        const Block block(f, first, offset);
        const bool moves = block.Moves();
        block.SaveTo(f, first, offset);
        for (int i = 0; i < kLinesPerBlock; ++i) {
            const int line = first + 1 + 2 * i;
            if (moves && i + 1 < kLinesPerBlock) {
                AverageUnit(f, line, offset);
            } else {
                LineRows::Copy(block.current[i], f.D(line) + offset, kBlockUnitBytes);
            }
        }
    }
};

}  // namespace

void BlockAdaptiveKernel_Scalar(uint8_t* dst, uint8_t* history, const uint8_t* src, int width, int height,
                                int srcPitch, int dstPitch, int historyPitch) {
    BlockAdaptivePlan<BlockRows>(dst, history, src, width, height, srcPitch, dstPitch, historyPitch);
}

}  // namespace vp
