// Caption boxes: a filled, framed box with text in the built-in 5x7 font and
// the built-in sprite over its upper left corner, drawn onto the Screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "display/display.h"

namespace kobrix {

// Entries 1..43 (index 0 unused): width in characters, height in lines.
struct BoxSize {
  uint8_t width;
  uint8_t height;
};
extern const std::array<BoxSize, 44> kBoxSizeTable;
// Glyphs 1..44 (index 0 unused), 35 bytes each: 7 rows of 5, colour 28 or 0.
extern const std::array<std::array<uint8_t, 35>, 45> kCaptionFont;
// 26 rows of 37 pixels, 0 transparent.
extern const std::array<uint8_t, 26 * 37> kCaptionSprite;

// Box, frame, the codes first..last of `text` (a table of glyph codes, index 0
// unused: a scene's caption) at (x, y), and the sprite, clipped to the 320x200
// Screen. A box number or code number outside its table draws nothing for it.
void DrawCaptionBox(std::span<const uint8_t> text, uint8_t* screen, uint16_t box, uint16_t first, uint16_t last,
                    uint16_t x, uint16_t y);

// The text that a caption's codes show, line for line as the box draws them:
// each line without the blanks at its end, and no empty lines after the last
// one with text.
std::vector<std::string> CaptionLines(std::span<const uint8_t> codes);

}  // namespace kobrix
