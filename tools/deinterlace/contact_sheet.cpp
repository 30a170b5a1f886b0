// SPDX-License-Identifier: MIT
#include "contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "font.h"
#include "png_writer.h"

namespace dtool {
namespace {

// Draws text and packed 4:2:2 frames onto an RGB canvas and arranges them as a sheet of tiles,
// written out as one PNG. SheetSize fixes the canvas and SheetTileOrigin places each tile; both
// take their vertical steps from HeaderHeight and TileHeight, so a layout change has to keep them
// in agreement. A tile reads its frame twice, once whole and once as a magnified crop below.
constexpr int kColumns = 3, kGap = 4, kLabelScale = 2, kCropScale = 3;
constexpr int kLine = kGlyphHeight * kLabelScale + 4;

// Limited-range BT.601 to RGB.
void ToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t* rgb) {
    const double c = 1.164 * (y - 16), d = u - 128, e = v - 128;
    const double channels[3] = {c + 1.596 * e, c - 0.392 * d - 0.813 * e, c + 2.017 * d};
    // Saturated colours leave the 8-bit range, so they are clamped: Y 145, U 90, V 215 gives a red
    // of about 289, stored as 255.
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(std::clamp(std::lround(channels[i]), 0L, 255L));
}

int TileHeight(int height, const SheetCrop& crop) { return 2 * kLine + 4 + height + kGap + crop.height * kCropScale; }
int HeaderHeight(size_t lines) { return static_cast<int>(lines) * kLine + 8; }

}  // namespace

void Canvas::DrawFrame(const uint8_t* packed, ptrdiff_t pitch, int x0, int y0, int w, int h, int scale, int left,
                       int top) {
    for (int y = 0; y < h * scale; ++y) {
        const uint8_t* line = packed + (y0 + y / scale) * pitch;
        for (int x = 0; x < w * scale; ++x) {
            const int px = x0 + x / scale;
            // Two pixels share four bytes, Y U Y V. Pixel 5 has its luma at byte 10 and its chroma
            // at bytes 9 and 11, so an odd x0 still finds the right pair.
            const uint8_t* pair = line + 4 * (px / 2);
            ToRgb(line[2 * px], pair[1], pair[3], At(left + x, top + y));
        }
    }
}

void Canvas::DrawText(const std::string& text, int scale, int left, int top) {
    const int textWidth = static_cast<int>(text.size()) * kGlyphAdvance * scale;
    for (int y = 0; y < kGlyphHeight * scale; ++y) {
        for (int x = 0; x < textWidth; ++x) {
            // Ink past the right or bottom edge is dropped here because At does no range check.
            if (TextInk(text.c_str(), scale, x, y) && left + x < width && top + y < height) {
                std::memset(At(left + x, top + y), 255, 3);
            }
        }
    }
}

SheetCrop SheetCropSize(int width, int height) {
    return {0, 0, std::max(1, 104 * width / 320), std::max(1, 40 * height / 240)};
}

void SheetSize(int width, int height, const SheetCrop& crop, size_t headerLines, size_t tiles, int* sheetWidth,
               int* sheetHeight) {
    // Rounds up, so a partly filled last row gets its full height: 7 tiles take 3 rows.
    const int rows = static_cast<int>((tiles + kColumns - 1) / kColumns);
    *sheetWidth = kColumns * (width + kGap) + kGap;
    *sheetHeight = HeaderHeight(headerLines) + rows * (TileHeight(height, crop) + kGap) + kGap;
}

void SheetTileOrigin(int width, int height, const SheetCrop& crop, size_t headerLines, size_t tile, int* left,
                     int* top) {
    // Tiles run left to right, then down: tile 4 is in column 1 of row 1, which for frames 320
    // wide puts its left edge at 328.
    const int index = static_cast<int>(tile);
    *left = kGap + (index % kColumns) * (width + kGap);
    *top = HeaderHeight(headerLines) + (index / kColumns) * (TileHeight(height, crop) + kGap) + 2 * kLine + 4;
}

bool WriteContactSheet(const std::string& path, const std::vector<std::string>& headerLines,
                       const std::vector<SheetTile>& tiles, int width, int height, ptrdiff_t pitch,
                       const SheetCrop& crop, std::string* error) {
    int sheetWidth = 0, sheetHeight = 0;
    SheetSize(width, height, crop, headerLines.size(), tiles.size(), &sheetWidth, &sheetHeight);
    Canvas sheet(sheetWidth, sheetHeight, 32);
    for (size_t i = 0; i < headerLines.size(); ++i) {
        sheet.DrawText(headerLines[i], kLabelScale, kGap, 6 + static_cast<int>(i) * kLine);
    }
    for (size_t i = 0; i < tiles.size(); ++i) {
        int left = 0, frameTop = 0;
        SheetTileOrigin(width, height, crop, headerLines.size(), i, &left, &frameTop);
        // Steps back over the two label lines that SheetTileOrigin added, so this offset must
        // match the one there.
        const int top = frameTop - 2 * kLine - 4;
        sheet.DrawText(tiles[i].title, kLabelScale, left + 2, top + 2);
        sheet.DrawText(tiles[i].caption, kLabelScale, left + 2, top + 2 + kLine);
        sheet.DrawFrame(tiles[i].frame, pitch, 0, 0, width, height, 1, left, frameTop);
        sheet.DrawFrame(tiles[i].frame, pitch, crop.x, crop.y, crop.width, crop.height, kCropScale, left,
                        frameTop + height + kGap);
    }
    return WritePng(path, sheet.rgb.data(), sheet.width, sheet.height, error);
}

}  // namespace dtool
