// SPDX-License-Identifier: MIT
#include "block_content.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vptest {
namespace {

constexpr int kUnit = 16;  // bytes per unit
constexpr int kPart = 8;   // bytes per part

template <size_t N>
int Pick(const int (&values)[N], std::mt19937& rng) {
    return values[rng() % N];
}

// Fills the current frame and the previous one unit by unit so that the block sums (63
// and 64), the neighbour SADs (768 and 769), the closeness of odd lines to their
// neighbours (31 and 32) and their history SADs (9 and 10) land on both sides of each
// limit, mixed with units far from every limit.
void FillNearThresholds(GuardedFrame& current, GuardedFrame& previous, std::mt19937& rng) {
    const int h = current.height();
    const int edgeSads[] = {766, 767, 768, 769, 770, 771, 0, 400, 1200};
    const int closeSads[] = {0, 10, 30, 31, 32, 33, 60};
    const int blockSums[] = {62, 63, 64, 65};
    const int stillSads[] = {8, 9, 10, 11};
    for (int64_t u = 0; u < current.lineBytes(); u += kUnit) {
        // Even lines: a chain, each line at a chosen SAD from the one above.
        for (int r = 0; r < h; r += 2) {
            uint8_t* line = current.line(r) + u;
            if (r == 0 || rng() % 4 == 0) {
                RandomBytes(line, kUnit, rng);
            } else {
                MoveBy(current.line(r - 2) + u, line, kUnit, Pick(edgeSads, rng), rng);
            }
        }
        // Odd lines: near the even line above or below it, or anywhere.
        for (int r = 1; r < h; r += 2) {
            uint8_t* line = current.line(r) + u;
            const uint8_t* neighbour = (r + 1 < h && (rng() & 1)) ? current.line(r + 1) + u : current.line(r - 1) + u;
            if (rng() % 4 == 0) {
                RandomBytes(line, kUnit, rng);
            } else {
                for (int part = 0; part < kUnit; part += kPart) {
                    MoveBy(neighbour + part, line + part, kPart, Pick(closeSads, rng), rng);
                }
            }
        }
        // History, per pair of odd lines that share a block sum (1 and 3, 5 and 7, ...).
        for (int r = 1; r < h; r += 4) {
            const bool second = r + 2 < h;
            for (int part = 0; part < kUnit; part += kPart) {
                int first = 0, other = 0;
                switch (rng() % 5) {
                    case 0:
                    case 1: {
                        const int sum = Pick(blockSums, rng);
                        first = static_cast<int>(rng() % (sum + 1));
                        other = sum - first;
                        break;
                    }
                    case 2:
                        first = Pick(stillSads, rng);
                        other = Pick(stillSads, rng);
                        break;
                    case 3:
                        first = static_cast<int>(rng() % 300);
                        other = static_cast<int>(rng() % 300);
                        break;
                    default: break;  // unchanged
                }
                MoveBy(current.line(r) + u + part, previous.line(r) + u + part, kPart, first, rng);
                if (second) MoveBy(current.line(r + 2) + u + part, previous.line(r + 2) + u + part, kPart, other, rng);
            }
        }
        // The history's even lines are never compared; anything will do.
        for (int r = 0; r < h; r += 2) RandomBytes(previous.line(r) + u, kUnit, rng);
    }
}

}  // namespace

// out[0..n) = base moved by a total absolute difference of exactly `sad`, spread over
// random bytes; each byte moves away from the nearer end of the range, so nothing clips.
void MoveBy(const uint8_t* base, uint8_t* out, int n, int sad, std::mt19937& rng) {
    int moved[kUnit] = {};
    for (int remaining = sad; remaining > 0;) {
        const int i = static_cast<int>(rng() % n);
        const int room = (base[i] >= 128 ? base[i] : 255 - base[i]) - moved[i];
        const int step = std::min({remaining, room, 1 + static_cast<int>(rng() % 12)});
        moved[i] += step;
        remaining -= step;
    }
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(base[i] >= 128 ? base[i] - moved[i] : base[i] + moved[i]);
}

void RandomBytes(uint8_t* p, int n, std::mt19937& rng) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

void FillBlockPair(GuardedFrame& current, GuardedFrame& previous, BlockFill fill, std::mt19937& rng) {
    switch (fill) {
        case BlockFill::kNearThresholds: FillNearThresholds(current, previous, rng); break;
        case BlockFill::kRandom:
            current.FillRandom(rng);
            previous.FillRandom(rng);
            break;
        case BlockFill::kStill:
            current.FillRandom(rng);
            previous.CopyFrom(current);
            break;
        case BlockFill::kExtremes:
            // 0 and 255 in stripes, the previous frame its inverse: every SAD at its largest.
            for (int r = 0; r < current.height(); ++r) {
                for (int64_t x = 0; x < current.lineBytes(); ++x) {
                    current.line(r)[x] = ((x / 8 + r) & 1) ? 255 : 0;
                    previous.line(r)[x] = static_cast<uint8_t>(255 - current.line(r)[x]);
                }
            }
            break;
    }
    // The history keeps the odd lines: row r takes line 2r + 1, which no earlier row has
    // overwritten.
    for (int r = 0; r < previous.height() / 2; ++r) {
        std::memmove(previous.line(r), previous.line(2 * r + 1), static_cast<size_t>(previous.lineBytes()));
    }
}

const char* BlockFillName(BlockFill f) {
    switch (f) {
        case BlockFill::kNearThresholds: return "near thresholds";
        case BlockFill::kRandom: return "random";
        case BlockFill::kStill: return "still";
        case BlockFill::kExtremes: return "extremes";
    }
    return "?";
}

std::string CompareHistory(const uint8_t* history, int historyPitch, const GuardedFrame& source) {
    for (int r = 0; r < source.height() / 2; ++r) {
        const uint8_t* row = history + static_cast<ptrdiff_t>(r) * historyPitch;
        if (std::memcmp(row, source.line(2 * r + 1), static_cast<size_t>(source.lineBytes())) != 0) {
            return "history row " + std::to_string(r) + " is not source line " + std::to_string(2 * r + 1);
        }
    }
    return std::string();
}

}  // namespace vptest
