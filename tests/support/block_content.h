// SPDX-License-Identifier: MIT
// Contents for the block-adaptive kernel: a current frame and its history built so that
// the block sums, the neighbour SADs, the closeness of odd lines and their history SADs
// land on both sides of every limit of the rules, and plainer fills beside them.
#ifndef VP_TESTS_SUPPORT_BLOCK_CONTENT_H
#define VP_TESTS_SUPPORT_BLOCK_CONTENT_H

#include <cstdint>
#include <random>
#include <string>

#include "guarded_frame.h"

namespace vptest {

enum class BlockFill { kNearThresholds, kRandom, kStill, kExtremes };
const BlockFill kBlockFills[] = {BlockFill::kNearThresholds, BlockFill::kRandom, BlockFill::kStill,
                                 BlockFill::kExtremes};

// out[0..n) = base moved by a total absolute difference of exactly `sad` (n at most 16).
void MoveBy(const uint8_t* base, uint8_t* out, int n, int sad, std::mt19937& rng);
void RandomBytes(uint8_t* p, int n, std::mt19937& rng);

// Fills `current` and the previous frame with `fill`, and leaves in `previous` (same size)
// the kernel's history of it: its odd lines, odd line r in row r / 2 (the rows past
// height / 2 keep bytes the kernel never reads).
void FillBlockPair(GuardedFrame& current, GuardedFrame& previous, BlockFill fill, std::mt19937& rng);
const char* BlockFillName(BlockFill fill);

// Empty when every row r of `history` (at its own pitch), r < height / 2, holds odd line
// 2r + 1 of `source`.
std::string CompareHistory(const uint8_t* history, int historyPitch, const GuardedFrame& source);

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_BLOCK_CONTENT_H
