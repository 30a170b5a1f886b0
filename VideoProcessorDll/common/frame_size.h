// SPDX-License-Identifier: MIT
// Frame geometry checks, all in 64-bit so that no product can wrap.
#ifndef VP_COMMON_FRAME_SIZE_H
#define VP_COMMON_FRAME_SIZE_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "interface/VideoProcessor.h"

namespace vp {

constexpr int kBytesPerPixel = 2;
// Largest packed frame (2 x width x height bytes) the stateful modes accept.
constexpr uint64_t kMaxFrameBytes = DI_MAX_FRAME_BYTES;

// Bytes of one packed line of `width` pixels.
inline int64_t LineBytes(int width) { return static_cast<int64_t>(width) * kBytesPerPixel; }

// True when the processor may hold buffers for this size: both sides positive and
// the packed frame at most kMaxFrameBytes.
inline bool IsBufferableSize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kBytesPerPixel;
    return bytes <= kMaxFrameBytes;
}

// The lines begin .. end - 1 of a frame that one call of a sliced kernel makes: the line
// pairs that start in it, and the lines after the last pair when end reaches the frame's
// height. A frame is cut at even lines, so that a pair is never split.
struct LineSpan {
    int begin;
    int end;
    bool Holds(int64_t line) const { return line >= begin && line < end; }
};
constexpr LineSpan kWholeFrame{0, INT_MAX};

// Address of line `row` of a frame with signed `pitch`.
inline const uint8_t* LineAt(const uint8_t* base, int64_t row, int pitch) {
    return base + static_cast<ptrdiff_t>(row) * static_cast<ptrdiff_t>(pitch);
}
inline uint8_t* LineAt(uint8_t* base, int64_t row, int pitch) {
    return base + static_cast<ptrdiff_t>(row) * static_cast<ptrdiff_t>(pitch);
}

}  // namespace vp

#endif  // VP_COMMON_FRAME_SIZE_H
