// SPDX-License-Identifier: MIT
// A 5 x 7 bitmap font for the demo's moving text and the contact sheet's labels.
#ifndef DEINTERLACE_TOOL_FONT_H
#define DEINTERLACE_TOOL_FONT_H

#include <cstdint>

namespace dtool {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // one blank column between letters

// Seven rows of the glyph, bit 4 the leftmost column: letters in both cases, digits and
// some punctuation; unknown characters are blanks.
const uint8_t* Glyph(char c);

// True when pixel (x, y) of `text`, drawn at `scale` from the origin, is inked.
bool TextInk(const char* text, int scale, int x, int y);

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_FONT_H
