// SPDX-License-Identifier: MIT
// PixelAdaptiveKernel: one frame of the pixel-motion adaptive mode from its source. Every
// source line goes into the frame copy `current` (the next frame compares with it) and each
// odd line also into the destination (the field copy); the even lines are then decided
// from the two copies. Luma motion is the per-pixel difference between the current and the
// previous frame copy, smoothed over 4 pixels and 3 lines, held in a motion memory that
// jumps up and decays by halves. A pixel of even line i stays woven (the current frame's
// bytes) when the memories of rows i and i + 1 are both at most kStaticMotion, and
// otherwise receives the rounded average of the odd lines above and below; its chroma byte
// follows its luma. A form per packing (kernels/packing.h): the Uyvy form reads each
// pixel's luma from its second byte.
//
// Writes: the first 2 x width bytes of every line of `current` (the source's) and of every
// destination line: the odd lines the source's, line 0, line height - 2 and, for an odd
// height, the last line the current frame's, the even lines 2 .. height - 3 decided. Rewrites
// both smoothed rows and updates motion memory rows i and i + 1 of every decided line i.
// The scalar twin makes the copies first and then decides from them, as the mode is
// described; it also rewrites every row of the difference map between its zero margins and
// smooths from it. The vector levels take each source line once, storing the copies from
// the same loads as they decide, and smooth from registers: nothing reads the map after
// the call, so they leave its values alone.
#ifndef VP_KERNELS_TWO_FRAME_PIXEL_ADAPTIVE_H
#define VP_KERNELS_TWO_FRAME_PIXEL_ADAPTIVE_H

#include <cstdint>

namespace vp {

// A memory above this marks its pixel as moving.
constexpr uint8_t kStaticMotion = 12;
// Bytes in front of (and after) each difference-map row's values; they stay zero and
// serve as the zero neighbours of the smoothing.
constexpr int kDiffMargin = 16;

// The kernel's working buffers, 16-byte aligned, as the processor allocates them.
struct PixelAdaptiveBuffers {
    uint8_t* motionMemory;  // width x height bytes, row r at r x width
    uint8_t* diffMap;       // height rows of diffStride bytes, values at kDiffMargin
    int diffStride;         // width + 2 x kDiffMargin
    uint8_t* smoothRows;    // two rows of width bytes
};

// Preconditions (not checked): the mode's geometry (deinterlace/mode_geometry.h); `current` and
// `previous` 16-byte aligned with copyPitch a multiple of 16 and at least 2 x width; the
// buffers laid out as above with zero margins. The source and the destination may have any
// pitch and alignment. The source may be the destination with the same pitch (in place) or
// `current` with the copy pitch (a copy made already); otherwise no two frames overlap.
using PixelAdaptiveFunction = void(const uint8_t* src, uint8_t* dst, uint8_t* current, const uint8_t* previous,
                                   int width, int height, int srcPitch, int dstPitch, int copyPitch,
                                   const PixelAdaptiveBuffers& buffers);
using PixelAdaptiveFn = PixelAdaptiveFunction*;

PixelAdaptiveFunction PixelAdaptiveKernel_Scalar, PixelAdaptiveKernelUyvy_Scalar;

}  // namespace vp

#endif  // VP_KERNELS_TWO_FRAME_PIXEL_ADAPTIVE_H
