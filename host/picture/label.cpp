/*
 * Draws text lines into a padded box by walking the output pixels and mapping each back to a glyph
 * bit.
 */
#include "host/picture/label.h"

#include <algorithm>

#include "host/picture/font.h"

namespace kobrix {

std::vector<uint32_t> LabelPixels(const std::vector<std::string>& lines, int scale, int& w, int& h) {
  size_t columns = 0;
  for (const std::string& line : lines) columns = std::max(columns, line.size());
  w = (static_cast<int>(columns) * kGlyphWidth + 2 * kLabelPad) * scale;
  h = (static_cast<int>(lines.size()) * kGlyphHeight + 2 * kLabelPad) * scale;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0x202020);
  for (int y = 0; y < h; ++y) {
    const int ty = y / scale - kLabelPad;
    if (ty < 0 || ty >= static_cast<int>(lines.size()) * kGlyphHeight) continue;
    const std::string& line = lines[static_cast<size_t>(ty / kGlyphHeight)];
    const int gy = ty % kGlyphHeight;
    for (int x = 0; x < w; ++x) {
      const int gx = x / scale - kLabelPad;
      // A line shorter than the longest ends here and leaves the box's dark colour to its right.
      if (gx < 0 || gx >= static_cast<int>(line.size()) * kGlyphWidth) continue;
      const Glyph& g = GlyphOf(static_cast<uint8_t>(line[static_cast<size_t>(gx / kGlyphWidth)]));
      if (g[gy] & (0x80 >> (gx % kGlyphWidth))) px[static_cast<size_t>(y) * w + x] = 0xFFFFFF;
    }
  }
  return px;
}

}  // namespace kobrix
