// The data set's own 8x8 bitmap font, upper case, digits and punctuation;
// lower case letters are drawn as upper case.
#pragma once

#include <cstdint>

namespace kobrix::data {

// Row 0..7 of the glyph of c, the leftmost pixel in the top bit; 0 for
// characters the font lacks.
uint8_t GlyphRow(char c, int row);
bool HasGlyph(char c);
// Pixel col (0..7) of row (0..7) of the glyph of c.
inline bool GlyphBit(char c, int row, int col) { return col >= 0 && col < 8 && ((GlyphRow(c, row) >> (7 - col)) & 1) != 0; }

}  // namespace kobrix::data
