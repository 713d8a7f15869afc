// The 8x16 font of the text screen, drawn in the style of the VGA's own:
// printable ASCII, the shade, block and line-drawing characters, and 254.
#pragma once

#include <array>
#include <cstdint>

namespace kobrix {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

using Glyph = std::array<uint8_t, kGlyphHeight>;  // a row per byte, bit 7 the leftmost pixel

// Characters the font does not draw come out blank.
const Glyph& GlyphOf(uint8_t c);

}  // namespace kobrix
