// SPDX-License-Identifier: MIT
#include "guarded_frame.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace vptest {
namespace {

// Places test frames between inaccessible pages and puts into words where the bytes of two frames
// differ. A GuardedBuffer maps whole pages with a guard page on both sides and sets its data
// against one of them. A GuardedFrame lays lines of signed pitch over that data: line access goes
// through its base pointer, snapshots through the raw span. A comparison finds the first differing
// offset of two snapshots and uses the pitch to turn it back into a line and byte.
size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

size_t RoundUp(size_t v, size_t to) { return (v + to - 1) / to * to; }

}  // namespace

// With 4096-byte pages, 100 bytes give a body of 4096 and a mapping of 12288. Against the end, the
// data starts at 4096 + 4096 - 100 = 8092, so the byte after it is in the upper guard page. Zero
// bytes still get a one-page body.
GuardedBuffer::GuardedBuffer(size_t bytes, Placement placement) : size_(bytes) {
    const size_t page = PageSize();
    const size_t body = RoundUp(bytes == 0 ? 1 : bytes, page);
    mappingBytes_ = body + 2 * page;
    void* m = mmap(nullptr, mappingBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::runtime_error("mmap failed");
    mapping_ = static_cast<uint8_t*>(m);
    if (mprotect(mapping_ + page, body, PROT_READ | PROT_WRITE) != 0) throw std::runtime_error("mprotect failed");
    data_ = placement == Placement::kAgainstEnd ? mapping_ + page + body - bytes : mapping_ + page;
    std::memset(mapping_ + page, kSentinel, body);
}

// The pages keep their address, so a moved GuardedFrame's base pointer stays valid. Clearing the
// source's mapping_ stops its destructor from unmapping them.
GuardedBuffer::GuardedBuffer(GuardedBuffer&& other) noexcept
    : mapping_(other.mapping_), mappingBytes_(other.mappingBytes_), data_(other.data_), size_(other.size_) {
    other.mapping_ = nullptr;
}

GuardedBuffer::~GuardedBuffer() {
    if (mapping_ != nullptr) munmap(mapping_, mappingBytes_);
}

namespace {

// The highest line in memory counts without padding: 4x3 at pitch -16 spans 2 * 16 + 8 = 40 bytes.
size_t FrameSpan(int width, int height, int pitch) {
    if (width <= 0 || height <= 0) return 0;
    const size_t absPitch = static_cast<size_t>(pitch < 0 ? -static_cast<int64_t>(pitch) : pitch);
    return static_cast<size_t>(height - 1) * absPitch + 2 * static_cast<size_t>(width);
}

}  // namespace

GuardedFrame::GuardedFrame(int width, int height, int pitch, Placement placement, uint8_t fill)
    : width_(width), height_(height), pitch_(pitch), buffer_(FrameSpan(width, height, pitch), placement) {
    std::memset(buffer_.data(), fill, buffer_.size());
    base_ = buffer_.data();
    if (pitch < 0 && height > 0) base_ += static_cast<ptrdiff_t>(height - 1) * (-static_cast<ptrdiff_t>(pitch));
}

std::vector<uint8_t> GuardedFrame::Snapshot() const {
    return std::vector<uint8_t>(buffer_.data(), buffer_.data() + buffer_.size());
}

void GuardedFrame::FillRandom(std::mt19937& rng) {
    for (int r = 0; r < height_; ++r) {
        uint8_t* l = line(r);
        for (int64_t x = 0; x < lineBytes(); ++x) l[x] = static_cast<uint8_t>(rng());
    }
}

void GuardedFrame::CopyFrom(const GuardedFrame& other) {
    // Goes line by line because the two pitches may differ.
    for (int r = 0; r < height_; ++r) std::memcpy(line(r), other.line(r), static_cast<size_t>(lineBytes()));
}

void GuardedFrame::FillLines(const std::vector<uint8_t>& lineContent) {
    for (int r = 0; r < height_; ++r) std::memcpy(line(r), lineContent.data(), static_cast<size_t>(lineBytes()));
}

namespace {

// Position of byte `offset` of the allocation, as "line r byte x" or padding.
std::string Where(const GuardedFrame& f, size_t offset) {
    const int64_t absPitch = f.pitch() < 0 ? -static_cast<int64_t>(f.pitch()) : f.pitch();
    const int64_t memLine = absPitch == 0 ? 0 : static_cast<int64_t>(offset) / absPitch;
    const int64_t x = absPitch == 0 ? static_cast<int64_t>(offset) : static_cast<int64_t>(offset) % absPitch;
    const int64_t line = f.pitch() < 0 ? f.height() - 1 - memLine : memLine;
    std::ostringstream s;
    if (x < f.lineBytes()) {
        s << "line " << line << " byte " << x;
    } else {
        s << "padding after line " << line << " (byte " << x << ", overwrite right)";
    }
    return s.str();
}

std::string Describe(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const GuardedFrame& f) {
    if (a.size() != b.size()) return "allocations differ in size";
    size_t first = a.size();
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            first = i;
            break;
        }
    }
    if (first == a.size()) return std::string();
    std::ostringstream s;
    s << "first difference at " << Where(f, first) << ": expected " << int(a[first]) << ", got " << int(b[first])
      << " (frame " << f.width() << "x" << f.height() << " pitch " << f.pitch() << ")\n";
    const int64_t absPitch = f.pitch() < 0 ? -static_cast<int64_t>(f.pitch()) : f.pitch();
    if (absPitch > 0 && absPitch <= 256) {
        int shown = 0;
        // Walks rows in address order, so a negative pitch lists the last line first; at most 24
        // differing rows are shown.
        for (size_t start = 0; start < a.size() && shown < 24; start += static_cast<size_t>(absPitch)) {
            const size_t end = std::min(a.size(), start + static_cast<size_t>(absPitch));
            std::string map;
            bool any = false;
            for (size_t i = start; i < end; ++i) {
                const bool bad = a[i] != b[i];
                any |= bad;
                map += bad ? 'x' : '.';
            }
            if (any) {
                s << "  " << Where(f, start) << ": " << map << "\n";
                ++shown;
            }
        }
    }
    return s.str();
}

}  // namespace

// Positions come from the pitch of `actual`, so both frames need the same pitch: 16 and -16 give
// equal sizes but opposite line orders.
std::string DescribeDifference(const GuardedFrame& expected, const GuardedFrame& actual) {
    return Describe(expected.Snapshot(), actual.Snapshot(), actual);
}

std::string DescribeChange(const std::vector<uint8_t>& before, const GuardedFrame& after) {
    return Describe(before, after.Snapshot(), after);
}

}  // namespace vptest
