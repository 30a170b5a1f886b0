// SPDX-License-Identifier: MIT
// Heap access and aligned blocks. The heap block p is padded by 20 bytes; the block
// handed out is ((p + 4) rounded down to 16) + 16, 5 to 20 bytes past p, and the
// signed 32-bit distance to p sits in the 4 bytes before it.
#include "common/aligned_alloc.h"

#include <cstdlib>
#include <cstring>

#include "common/atomic_value.h"

namespace vp {
namespace {

constexpr uint64_t kAlignedOverhead = 20;
constexpr uintptr_t kAlignment = 16;

AtomicValue<HeapRequestHook> g_heapRequestHook{nullptr};

}  // namespace

void SetHeapRequestHook(HeapRequestHook hook) { g_heapRequestHook.Store(hook); }

void* HeapAllocate(uint64_t size) {
    HeapRequestHook hook = g_heapRequestHook.Load();
    if (hook != nullptr && !hook(size)) return nullptr;
    if (size > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
    return std::malloc(static_cast<size_t>(size == 0 ? 1 : size));
}

void HeapRelease(void* p) { std::free(p); }

uint8_t* AlignedAlloc(uint64_t size) {
    if (size > UINT64_MAX - kAlignedOverhead) return nullptr;
    auto* heapBlock = static_cast<uint8_t*>(HeapAllocate(size + kAlignedOverhead));
    if (heapBlock == nullptr) return nullptr;
    const uintptr_t p = reinterpret_cast<uintptr_t>(heapBlock);
    const uintptr_t b = ((p + 4) & ~(kAlignment - 1)) + kAlignment;
    uint8_t* block = heapBlock + (b - p);
    const int32_t distance = static_cast<int32_t>(b - p);
    std::memcpy(block - 4, &distance, sizeof distance);
    return block;
}

void AlignedFree(uint8_t* block) {
    int32_t distance;
    std::memcpy(&distance, block - 4, sizeof distance);
    HeapRelease(block - distance);
}

}  // namespace vp
