// SPDX-License-Identifier: MIT
// The frame geometry each stateful mode keeps a history at. A frame outside it gets the
// line interpolation and leaves the mode's history alone; the kernels check nothing.
#ifndef VP_DEINTERLACE_MODE_GEOMETRY_H
#define VP_DEINTERLACE_MODE_GEOMETRY_H

#include <cstdint>

#include "common/frame_size.h"
#include "kernels/two_frame/block_adaptive.h"

namespace vp {

// Whole 16-byte units (8 pixels) on every line and at least one block of four odd lines.
inline bool IsBlockAdaptiveSize(int width, int height) {
    return IsBufferableSize(width, height) && width % kBlockUnitPixels == 0 && height >= kBlockMinHeight;
}

// Whole 16-pixel steps, so that every row of every motion buffer starts 16-byte aligned,
// and the three lines the first smoothing reads.
inline bool IsPixelAdaptiveSize(int width, int height) {
    return IsBufferableSize(width, height) && width % 16 == 0 && height >= 3;
}

// Whole units of 16 pixels, at least two of them (edge columns on both sides of the
// chroma rows), and at least two line pairs.
inline bool IsPlanarSize(int width, int height) {
    return IsBufferableSize(width, height) && width >= 32 && width % 16 == 0 && height >= 4;
}

// Even widths (whole pixel pairs) with the two blocks of vectors across the edge search
// needs, and three lines of each field.
inline bool IsMotionCompensatedSize(int width, int height) {
    return IsBufferableSize(width, height) && width >= 16 && width % 2 == 0 && height >= 6;
}

// Pitches of frames whose lines do not overlap; a pitch may be negative (a bottom-up frame).
inline bool IsPlanarPitch(int width, int pitch) {
    const int64_t p = pitch;
    return (p < 0 ? -p : p) >= LineBytes(width);
}

}  // namespace vp

#endif  // VP_DEINTERLACE_MODE_GEOMETRY_H
