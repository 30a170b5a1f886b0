// SPDX-License-Identifier: MIT
// The frame formats the command reads and writes: how one frame lies on the wire, its
// size in bytes, and its conversion to and from the packed frames the library takes.
#ifndef DEINTERLACE_TOOL_FORMATS_H
#define DEINTERLACE_TOOL_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame_convert.h"

namespace dtool {

using vpconvert::ChromaSiting;

enum class Layout { kYuyv, kUyvy, kPlanar422, kPlanar420 };

struct FrameFormat {
    const char* name;     // the raw format's name (ffmpeg's pix_fmt)
    Layout layout;
    ChromaSiting siting;  // of 4:2:0 chroma
};

// Raw formats by --format name; null for an unknown name.
const FrameFormat* FindRawFormat(const std::string& name);
// The raw formats' names, comma-separated, for messages.
std::string RawFormatNames();

// The planar formats of YUV4MPEG2's colour space tags.
const FrameFormat& Planar422Format();
const FrameFormat& Planar420Format(ChromaSiting siting);

// Planar layouts take any width, packed ones an even width.
bool IsPlanar(const FrameFormat& format);
// The width of the packed frames a wire frame of `width` pixels fills: a planar frame of
// odd width takes one pixel more, which the way back drops. In 64-bit, as it may exceed
// the largest int.
int64_t PackedWidth(const FrameFormat& format, int width);

// Bytes of one frame on the wire, in 64-bit for every positive size.
int64_t WireFrameBytes(const FrameFormat& format, int width, int height);

// A wire frame's planes as the conversion sees them.
vpconvert::Image WireImage(const FrameFormat& format, uint8_t* wire, int width, int height);
// Whether frames of `format` have 4:2:0 chroma planes.
inline bool Is420(const FrameFormat& format) { return format.layout == Layout::kPlanar420; }

// Wire frame to packed Y0 U Y1 V lines of `pitch` bytes (4:2:0 read field by field).
void WireToPacked(const FrameFormat& format, const uint8_t* wire, int width, int height, uint8_t* packed,
                  ptrdiff_t pitch);
// A packed frame to the wire, its 4:2:0 chroma written as `scan` says: field by field for
// a woven frame (the exact way back from WireToPacked), the kept field's rows exactly for
// a deinterlaced one.
void PackedToWire(const FrameFormat& format, const uint8_t* packed, ptrdiff_t pitch, int width, int height,
                  uint8_t* wire, vpconvert::Scan scan = vpconvert::Scan::kFrame);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_FORMATS_H
