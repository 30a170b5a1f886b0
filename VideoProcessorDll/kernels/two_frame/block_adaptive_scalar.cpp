// Scalar BlockAdaptiveKernel, byte by byte: the even field first, then every unit of
// every group of four odd lines, then the lines after the groups.
#include "common/byte_ops.h"
#include "common/frame_size.h"
#include "kernels/two_frame/block_adaptive.h"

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

void Copy(const uint8_t* s, uint8_t* d, int64_t n) {
    for (int64_t x = 0; x < n; ++x) d[x] = s[x];
}

void Average(const uint8_t* a, const uint8_t* b, uint8_t* d, int64_t n) {
    for (int64_t x = 0; x < n; ++x) d[x] = Avg(a[x], b[x]);
}

class Frames {
public:
    Frames(uint8_t* dst, uint8_t* history, const uint8_t* src, int srcPitch, int dstPitch, int historyPitch)
        : dst_(dst), history_(history), src_(src), srcPitch_(srcPitch), dstPitch_(dstPitch),
          historyPitch_(historyPitch) {}

    const uint8_t* S(int r, int64_t offset) const { return LineAt(src_, r, srcPitch_) + offset; }
    uint8_t* D(int r, int64_t offset) const { return LineAt(dst_, r, dstPitch_) + offset; }
    uint8_t* H(int r, int64_t offset) const { return LineAt(history_, r, historyPitch_) + offset; }

private:
    uint8_t* dst_;
    uint8_t* history_;
    const uint8_t* src_;
    int srcPitch_, dstPitch_, historyPitch_;
};

// The odd lines first + 1, first + 3, first + 5 and first + 7 at one unit: the current
// bytes and the previous frame's, read before anything of the unit is written.
struct Block {
    Block(const Frames& f, int first, int64_t offset) {
        for (int i = 0; i < kLinesPerBlock; ++i) {
            Copy(f.S(first + 1 + 2 * i, offset), current[i], kBlockUnitBytes);
            Copy(f.H(first + 1 + 2 * i, offset), previous[i], kBlockUnitBytes);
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
    void SaveTo(const Frames& f, int first, int64_t offset) const {
        for (int i = 0; i < kLinesPerBlock; ++i) Copy(current[i], f.H(first + 1 + 2 * i, offset), kBlockUnitBytes);
    }

    uint8_t current[kLinesPerBlock][kBlockUnitBytes];
    uint8_t previous[kLinesPerBlock][kBlockUnitBytes];
};

// One unit of the group whose first line (even) is `first`.
void GroupUnit(const Frames& f, int first, int64_t offset) {
    const Block block(f, first, offset);
    const bool moves = block.Moves();
    block.SaveTo(f, first, offset);
    for (int i = 0; i < kLinesPerBlock; ++i) {
        const int line = first + 1 + 2 * i;
        const uint8_t* c = block.current[i];
        bool keep = !moves;
        if (moves) {
            const uint8_t* above = f.S(line - 1, offset);
            const uint8_t* below = f.S(line + 1, offset);
            const bool edge = Sad(above, below, kBlockUnitBytes) > kEdgeSad;
            const bool followsEdge =
                edge && (BothPartsBelow(c, above, kCloseSad) || BothPartsBelow(c, below, kCloseSad));
            const bool still = BothPartsBelow(c, block.previous[i], kStillSad);
            keep = followsEdge || still;
        }
        if (keep) {
            Copy(c, f.D(line, offset), kBlockUnitBytes);
        } else {
            Average(f.S(line - 1, offset), f.S(line + 1, offset), f.D(line, offset), kBlockUnitBytes);
        }
    }
}

// One unit of a four-line tail starting at `first`: a moving block averages its first
// three odd lines, with no further rule; the last odd line is always kept.
void TailUnit(const Frames& f, int first, int64_t offset) {
    const Block block(f, first, offset);
    const bool moves = block.Moves();
    block.SaveTo(f, first, offset);
    for (int i = 0; i < kLinesPerBlock; ++i) {
        const int line = first + 1 + 2 * i;
        if (moves && i + 1 < kLinesPerBlock) {
            Average(f.S(line - 1, offset), f.S(line + 1, offset), f.D(line, offset), kBlockUnitBytes);
        } else {
            Copy(block.current[i], f.D(line, offset), kBlockUnitBytes);
        }
    }
}

// An odd line of the tail, kept or averaged from its even neighbours; its source is
// saved before the destination line is written.
void TailLine(const Frames& f, int line, int64_t n, bool average) {
    Copy(f.S(line, 0), f.H(line, 0), n);
    if (average) {
        Average(f.S(line - 1, 0), f.S(line + 1, 0), f.D(line, 0), n);
    } else {
        Copy(f.S(line, 0), f.D(line, 0), n);
    }
}

}  // namespace

void BlockAdaptiveKernel_Scalar(uint8_t* dst, uint8_t* history, const uint8_t* src, int width, int height,
                                int srcPitch, int dstPitch, int historyPitch) {
    const Frames f(dst, history, src, srcPitch, dstPitch, historyPitch);
    const int64_t n = LineBytes(width);
    const int pairs = height / 2;
    const int groups = (pairs - 1) / 4;

    // The even field, and the last line of an odd height, which has no odd line after it.
    for (int r = 0; r < height; r += 2) {
        Copy(f.S(r, 0), f.D(r, 0), n);
        Copy(f.S(r, 0), f.H(r, 0), n);
    }

    for (int g = 0; g < groups; ++g) {
        for (int64_t offset = 0; offset < n; offset += kBlockUnitBytes) GroupUnit(f, 8 * g, offset);
    }

    const int tail = 8 * groups;
    switch (pairs % 4) {
        case 1:
            TailLine(f, tail + 1, n, false);
            break;
        case 2:
            TailLine(f, tail + 1, n, true);
            TailLine(f, tail + 3, n, false);
            break;
        case 3:
            TailLine(f, tail + 1, n, false);
            TailLine(f, tail + 3, n, true);
            TailLine(f, tail + 5, n, false);
            break;
        default:
            for (int64_t offset = 0; offset < n; offset += kBlockUnitBytes) TailUnit(f, tail, offset);
            break;
    }
}

}  // namespace vp
