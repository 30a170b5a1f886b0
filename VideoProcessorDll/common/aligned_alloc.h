// SPDX-License-Identifier: MIT
// 16-byte-aligned heap blocks for every working buffer. The distance back to the heap
// block is stored in the 4 bytes just before the aligned block.
#ifndef VP_COMMON_ALIGNED_ALLOC_H
#define VP_COMMON_ALIGNED_ALLOC_H

#include <cstddef>
#include <cstdint>

namespace vp {

// Returns a block of at least `size` bytes at a multiple of 16, or null when the heap
// refuses (or size + overhead would not fit). Contents are not initialised.
uint8_t* AlignedAlloc(uint64_t size);

// Releases a block from AlignedAlloc. Never called with null.
void AlignedFree(uint8_t* block);

// Releases *block when it is held and sets it to null in the same step.
inline void ReleaseBlock(uint8_t*& block) {
    if (block != nullptr) {
        AlignedFree(block);
        block = nullptr;
    }
}

// Every heap request of the library goes through these two; the object itself too.
void* HeapAllocate(uint64_t size);
void HeapRelease(void* p);

// Test hook: when set, it is asked before each heap request and a `false` answer makes
// that request fail as if the heap were exhausted. Not exported from the library.
using HeapRequestHook = bool (*)(uint64_t size);
void SetHeapRequestHook(HeapRequestHook hook);

}  // namespace vp

#endif  // VP_COMMON_ALIGNED_ALLOC_H
