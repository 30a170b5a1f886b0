// Conversion between planar 4:2:2 (a Y plane of width x height samples, then U and V
// planes of width/2 x height) and the packed frames the library takes, where pixel pair
// c of a line is the bytes Y(2c) U(c) Y(2c+1) V(c). Both directions are exact.
#ifndef DEINTERLACE_TOOL_PACKING_H
#define DEINTERLACE_TOOL_PACKING_H

#include <cstddef>
#include <cstdint>

namespace dtool {

// `planes` holds Y, U and V one after the other, rows without padding; width is even.
void PackPlanar422(const uint8_t* planes, int width, int height, uint8_t* packed, ptrdiff_t pitch);
void UnpackPlanar422(const uint8_t* packed, ptrdiff_t pitch, int width, int height, uint8_t* planes);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_PACKING_H
