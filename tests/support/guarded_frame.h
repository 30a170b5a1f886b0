// SPDX-License-Identifier: MIT
// Test frames placed against inaccessible guard pages, so that any read or write past
// the bytes a kernel may touch faults at once, and prefilled with a sentinel so that a
// stray write inside the mapping shows in a whole-allocation comparison.
#ifndef VP_TESTS_SUPPORT_GUARDED_FRAME_H
#define VP_TESTS_SUPPORT_GUARDED_FRAME_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_seed.h"

namespace vptest {

constexpr uint8_t kSentinel = 0xAA;

// Which end of the frame's bytes touches a guard page. The other end has a guard page
// too, with up to a page of sentinel bytes between.
enum class Placement { kAgainstEnd, kAgainstStart };

// A mapping of `bytes` accessible bytes with PROT_NONE pages on both sides.
class GuardedBuffer {
public:
    GuardedBuffer(size_t bytes, Placement placement);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    GuardedBuffer(GuardedBuffer&& other) noexcept;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* mapping_ = nullptr;
    size_t mappingBytes_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// A packed frame of `width` pixels (2 bytes each) by `height` lines with a signed pitch
// (|pitch| >= 2 x width; negative: line 0 is the highest line in memory). Its bytes run
// from the lowest line's first byte to the highest line's 2 x width-th byte exactly, so
// the guard pages sit right after (or before) the bytes a kernel may use.
class GuardedFrame {
public:
    GuardedFrame(int width, int height, int pitch, Placement placement = Placement::kAgainstEnd,
                 uint8_t fill = kSentinel);

    int width() const { return width_; }
    int height() const { return height_; }
    int pitch() const { return pitch_; }
    int64_t lineBytes() const { return 2 * static_cast<int64_t>(width_); }
    uint8_t* base() const { return base_; }
    uint8_t* line(int r) const { return base_ + static_cast<ptrdiff_t>(r) * pitch_; }

    // Every byte of the allocation, padding included, in address order.
    std::vector<uint8_t> Snapshot() const;
    // Fills the frame's own bytes (not the padding) with random bytes.
    void FillRandom(std::mt19937& rng);
    // Copies the frame's own bytes of `other` (same width and height) into this frame.
    void CopyFrom(const GuardedFrame& other);
    // Sets every line to `bytes` (lineBytes long).
    void FillLines(const std::vector<uint8_t>& lineContent);

private:
    int width_, height_, pitch_;
    GuardedBuffer buffer_;
    uint8_t* base_;
};

// Empty when the two allocations hold the same bytes; otherwise the first difference
// (line and byte, or where in the padding) and an x/. map of the differing lines.
std::string DescribeDifference(const GuardedFrame& expected, const GuardedFrame& actual);
// The same between a frame's own bytes and a snapshot taken earlier.
std::string DescribeChange(const std::vector<uint8_t>& before, const GuardedFrame& after);


}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_GUARDED_FRAME_H
