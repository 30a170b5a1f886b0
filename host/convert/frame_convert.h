// SPDX-License-Identifier: MIT
// Host-side conversion between the frame layouts hosts receive and the packed 4:2:2
// frames the library takes (pixel pair c of a line: Y(2c) U(c) Y(2c+1) V(c) in the YUYV
// packing, U(c) Y(2c) V(c) Y(2c+1) in the UYVY packing). Shared by the command and the
// GStreamer element; the library itself never sees it.
//
// Rules:
// - Packed and 4:2:2 planar layouts convert exactly both ways.
// - A planar image of odd width fills (width+1)/2 packed pixel pairs, the last pair's
//   second luma sample a copy of its first; the way back drops it. Packed images need an
//   even width.
// - 4:2:0 chroma rows alternate between the fields: chroma row j belongs to the field of
//   luma row j (even rows top, odd rows bottom). Going up, each field's 4:2:2 chroma comes
//   from that field's own chroma rows only: every field chroma row is copied to the field
//   line nearest to it (its home line) and the lines between are interpolated from the
//   field's rows. Going down with Scan::kFields, each chroma row is read back from its
//   home line, so a frame that went up and comes back woven (unchanged, or its fields
//   taken from frames that went up) comes back exactly. A deinterlaced frame comes down
//   with Scan::kKeptTop or kKeptBottom: the kept field's rows exactly, the rebuilt field's
//   rows from its own lines. Scan::kFrame is for other progressive frames: every chroma
//   row is the average of the frame's two lines around it, whatever field they came from.
// - Strides and pitches are in bytes, per plane, and may be padded or negative.
#ifndef VP_HOST_FRAME_CONVERT_H
#define VP_HOST_FRAME_CONVERT_H

#include <cstddef>
#include <cstdint>

namespace vpconvert {

enum class Format {
    kYuyv,  // packed 4:2:2, Y0 U Y1 V
    kUyvy,  // packed 4:2:2, U Y0 V Y1
    kI420,  // planes Y, U, V; 4:2:0
    kYv12,  // planes Y, V, U; 4:2:0
    kNv12,  // planes Y and interleaved U V; 4:2:0
    kY42b,  // planes Y, U, V; 4:2:2
};

// The library's packing of its packed frames.
enum class Packing { kYuyv, kUyvy };

// Where the chroma rows of 4:2:0 sit between the luma rows of a field.
enum class ChromaSiting {
    kCentred,  // between field lines 2k and 2k+1: a quarter of the way in the top field,
               // three quarters in the bottom field (MPEG-2's interlaced 4:2:0)
    kCosited,  // on field line 2k (PAL DV's 4:2:0)
};

// How 4:2:0 chroma is read from or written to the frame.
enum class Scan {
    kFields,  // field by field: interlaced frames, or woven ones (the exact way back)
    kFrame,   // over the whole frame: progressive frames
    // Going down only: a deinterlaced frame that kept its input's top (bottom) field
    // as it was. That field's rows come back exactly; the other field's rows are
    // interpolated from the lines the deinterlacer rebuilt.
    kKeptTop,
    kKeptBottom,
};

// One image in memory. plane[0] is the packed frame or the Y plane; for the planar
// formats plane[1] is U and plane[2] V (whatever their order in memory), for NV12
// plane[1] is the interleaved U V plane and plane[2] is unused.
struct Image {
    Format format;
    int width;
    int height;
    uint8_t* plane[3];
    ptrdiff_t stride[3];
};

bool IsPacked(Format format);
bool Is420(Format format);

// Bytes of an image stored without padding, planes in the format's memory order; -1 for
// a size the format does not take (not positive, or an odd width for a packed format).
int64_t ContiguousBytes(Format format, int width, int height);
// The image over such a buffer; `base` holds ContiguousBytes(format, width, height) bytes.
Image ContiguousImage(Format format, int width, int height, uint8_t* base);

// Width of the packed frames an image of `width` pixels fills: odd widths round up.
inline int64_t PackedWidth(int width) { return static_cast<int64_t>(width) + (width & 1); }

// Image to packed 4:2:2 lines of `pitch` bytes (PackedWidth(in.width) pixels, in.height
// lines). False, with nothing written, for an image the format does not take.
bool ToPacked(const Image& in, ChromaSiting siting, Scan scan, uint8_t* packed, ptrdiff_t pitch,
              Packing packing = Packing::kYuyv);
// Packed 4:2:2 lines to the image (out.plane and out.stride say where).
bool FromPacked(const uint8_t* packed, ptrdiff_t pitch, Packing packing, const Image& out, ChromaSiting siting,
                Scan scan);

// How output `call` (0, or 1 for the second field at field rate) of a library stream
// comes down to 4:2:0, from the stream's DI_MODE_*, DI_FIELD_ORDER_* and DI_OUTPUT_RATE_*
// values: field by field for bypass and weave, whose outputs are the input's fields;
// the kept field's rows for a mode that keeps one (the first in time, each in turn at
// field rate, the mode's own with DI_FIELD_ORDER_AS_MODE at frame rate); over the whole
// frame for blend and any other mode.
Scan OutputScan(int32_t mode, int32_t fieldOrder, int32_t outputRate, int call);

}  // namespace vpconvert

#endif  // VP_HOST_FRAME_CONVERT_H
