// SPDX-License-Identifier: MIT
// Conversions between the frame layouts on the wire and the packed frames the library
// takes, where pixel pair c of a line is the bytes Y(2c) U(c) Y(2c+1) V(c). Planar
// layouts hold a Y plane of width x height samples, then the U and V planes of
// (width+1)/2 samples a line (height lines for 4:2:2, (height+1)/2 for 4:2:0), rows without
// padding. The packed and 4:2:2 conversions are exact both ways. A planar frame of odd
// width fills (width+1)/2 packed pixel pairs, the last pair's second luma sample a copy of
// its first; packed layouts have an even width.
#ifndef DEINTERLACE_TOOL_PACKING_H
#define DEINTERLACE_TOOL_PACKING_H

#include <cstddef>
#include <cstdint>

namespace dtool {

// Where the chroma lines of a 4:2:0 frame sit between its luma lines.
enum class ChromaSiting {
    kCentred,  // chroma line j halfway between luma lines 2j and 2j+1 (420jpeg, 420mpeg2)
    kCosited,  // chroma line j on luma line 2j (420paldv)
};

void PackPlanar422(const uint8_t* planes, int width, int height, uint8_t* packed, ptrdiff_t pitch);
void UnpackPlanar422(const uint8_t* packed, ptrdiff_t pitch, int width, int height, uint8_t* planes);

// Packed U Y0 V Y1 to Y0 U Y1 V and back: the same byte swap both ways.
void SwapPackedOrder(const uint8_t* in, ptrdiff_t inPitch, int width, int height, uint8_t* out,
                     ptrdiff_t outPitch);

// Interlaced 4:2:0 to packed 4:2:2, field by field: chroma line j belongs to the field of
// luma line j (even lines top, odd lines bottom), and each field's missing chroma lines
// are interpolated from that field's own chroma lines, so the two fields' colours never
// mix. In a field, centred chroma sits a quarter (top field) or three quarters (bottom
// field) of the way from one of the field's luma lines to the next; cosited chroma sits
// on the field's luma lines.
void PackPlanar420Fields(const uint8_t* planes, int width, int height, ChromaSiting siting, uint8_t* packed,
                         ptrdiff_t pitch);

// Progressive packed 4:2:2 to 4:2:0: centred chroma line j is the rounded average of
// lines 2j and 2j+1, cosited line j the 1-2-1 filter around line 2j; lines past the
// frame's last repeat it.
void UnpackPlanar420(const uint8_t* packed, ptrdiff_t pitch, int width, int height, ChromaSiting siting,
                     uint8_t* planes);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_PACKING_H
