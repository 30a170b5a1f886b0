// SPDX-License-Identifier: MIT
// 8-bit RGB PNG files, through libpng.
#ifndef DEINTERLACE_TOOL_PNG_WRITER_H
#define DEINTERLACE_TOOL_PNG_WRITER_H

#include <cstdint>
#include <string>

namespace dtool {

// `rgb` holds height rows of width x 3 bytes, no padding.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string* error);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_PNG_WRITER_H
