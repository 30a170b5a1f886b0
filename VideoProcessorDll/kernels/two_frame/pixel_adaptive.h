// SPDX-License-Identifier: MIT
// PixelAdaptiveKernel: the even lines of a pixel-motion adaptive frame. Luma motion is
// the per-pixel difference between the current and the previous frame copy, smoothed
// over 4 pixels and 3 lines, held in a motion memory that jumps up and decays by halves.
// A pixel of even line i stays woven (the current frame's bytes) when the memories of
// rows i and i + 1 are both at most kStaticMotion, and otherwise receives the rounded
// average of the odd lines above and below; its chroma byte follows its luma. A form per
// packing (kernels/packing.h): the Uyvy form reads each pixel's luma from its second byte.
//
// Writes: destination line 0, the even lines 2 .. height - 3 (decided), line height - 2
// and, for an odd height, the last line (those three copied from the current frame);
// odd lines other than height - 2 are left to the caller. Reads the two copies, rewrites
// both smoothed rows and updates motion memory rows i and i + 1 of every decided line i.
// The scalar twin also rewrites every row of the difference map between its zero margins
// and smooths from it; nothing reads the map after the call, and the vector levels, which
// smooth from registers, leave its values alone.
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
// buffers laid out as above with zero margins. The destination may have any pitch and
// alignment but must not overlap the copies.
using PixelAdaptiveFunction = void(uint8_t* dst, const uint8_t* current, const uint8_t* previous, int width,
                                   int height, int copyPitch, int dstPitch, const PixelAdaptiveBuffers& buffers);
using PixelAdaptiveFn = PixelAdaptiveFunction*;

PixelAdaptiveFunction PixelAdaptiveKernel_Scalar, PixelAdaptiveKernelUyvy_Scalar;

// PixelAdaptiveCopyKernel: one pass over the source that copies every line into the
// frame copy and the odd lines also into the destination (the field copy). Writes the
// first 2 x width bytes of copy lines 0..height-1 and of the odd destination lines. Any
// pitches and alignments; the copy must not overlap the source or the destination.
using PixelAdaptiveCopyFunction = void(const uint8_t* src, uint8_t* copy, uint8_t* dst, int width, int height,
                                       int srcPitch, int copyPitch, int dstPitch);
using PixelAdaptiveCopyFn = PixelAdaptiveCopyFunction*;

PixelAdaptiveCopyFunction PixelAdaptiveCopyKernel_Scalar;

}  // namespace vp

#endif  // VP_KERNELS_TWO_FRAME_PIXEL_ADAPTIVE_H
