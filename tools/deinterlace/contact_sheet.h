// SPDX-License-Identifier: MIT
// Contact sheets of deinterlaced frames: tiles of whole frames in three columns, each
// titled, with a 3x nearest-neighbour crop of one region below it, as RGB PNG files.
#ifndef DEINTERLACE_TOOL_CONTACT_SHEET_H
#define DEINTERLACE_TOOL_CONTACT_SHEET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dtool {

// The mode the demo and the sheets also run at field rate, to show both fields.
constexpr char kSheetFieldRateMode[] = "planar";

// An RGB canvas, rows of width x 3 bytes.
struct Canvas {
    int width, height;
    std::vector<uint8_t> rgb;
    Canvas(int w, int h, uint8_t grey) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, grey) {}
    uint8_t* At(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }

    // Pixels [x0, x0 + w) x [y0, y0 + h) of a packed frame (limited-range BT.601), each
    // drawn as scale x scale at (left, top).
    void DrawFrame(const uint8_t* packed, ptrdiff_t pitch, int x0, int y0, int w, int h, int scale, int left,
                   int top);
    // White text in the built-in font, cut at the canvas's edges.
    void DrawText(const std::string& text, int scale, int left, int top);
};

struct SheetTile {
    std::string title;    // first label line
    std::string caption;  // second label line
    const uint8_t* frame;  // packed, of the sheet's frame size and pitch
};

// The region of the frames shown at 3x below each tile.
struct SheetCrop {
    int x, y, width, height;
};

// The crop's size for a frame size: a third of the width, a sixth of the height.
SheetCrop SheetCropSize(int width, int height);

// The sheet's size in pixels for `tiles` frames of width x height under `headerLines`.
void SheetSize(int width, int height, const SheetCrop& crop, size_t headerLines, size_t tiles, int* sheetWidth,
               int* sheetHeight);

// Draws the header lines and the tiles in rows of three; writes the PNG.
bool WriteContactSheet(const std::string& path, const std::vector<std::string>& headerLines,
                       const std::vector<SheetTile>& tiles, int width, int height, ptrdiff_t pitch,
                       const SheetCrop& crop, std::string* error);

// Where the tile of index `tile` puts its frame's top left pixel (the crop follows below).
void SheetTileOrigin(int width, int height, const SheetCrop& crop, size_t headerLines, size_t tile, int* left,
                     int* top);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_CONTACT_SHEET_H
