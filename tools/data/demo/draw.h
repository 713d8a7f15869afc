// Drawing helpers for the data set's pictures: an indexed canvas, a fixed
// pseudo-random generator and an integer sine, so that every picture comes
// out the same on every machine.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kobrix::data {

// xorshift32: small, fast and the same everywhere.
class Rng {
 public:
  explicit Rng(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
    if (state_ == 0) state_ = 1;
    for (int i = 0; i < 4; ++i) Next();
  }
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // 0 .. n-1 (n > 0).
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  int Range(int lo, int hi) { return lo + Below(hi - lo + 1); }

 private:
  uint32_t state_;
};

// Sine of a/256 of a full turn, scaled to -1024..1024.
int Sin256(int a);
inline int Cos256(int a) { return Sin256(a + 64); }
// Integer square root (floor).
int ISqrt(int v);

struct Canvas {
  Canvas(int width, int height, uint8_t fill = 0)
      : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  int w, h;
  std::vector<uint8_t> px;

  uint8_t Get(int x, int y) const { return In(x, y) ? px[static_cast<size_t>(y) * w + x] : 0; }
  bool In(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  void Set(int x, int y, uint8_t c) {
    if (In(x, y)) px[static_cast<size_t>(y) * w + x] = c;
  }
  void FillRect(int x, int y, int rw, int rh, uint8_t c);
  void Frame(int x, int y, int rw, int rh, uint8_t c);
  void FillCircle(int cx, int cy, int r, uint8_t c);
  // Filled ellipse with radii rx, ry; only the part at rows <= cy + cut_below is drawn.
  void FillEllipse(int cx, int cy, int rx, int ry, uint8_t c, int cut_below = 1 << 20);
  // Line of width 1 from (x0, y0) to (x1, y1).
  void Line(int x0, int y0, int x1, int y1, uint8_t c);
  // Text in the 8x8 font, each font pixel a scale x scale block.
  void Text(int x, int y, std::string_view s, uint8_t c, int scale = 1);
  // Text coloured row by row: the font row r (0..7) takes colours[r].
  void TextRows(int x, int y, std::string_view s, const uint8_t colours[8], int scale = 1);
  // Text with a shadow offset by `shadow` pixels down and right.
  void ShadowText(int x, int y, std::string_view s, uint8_t c, uint8_t shadow_colour, int scale = 1, int shadow = 1);
};

// Width in pixels of s in the 8x8 font at the given scale.
inline int TextWidth(std::string_view s, int scale = 1) { return static_cast<int>(s.size()) * 8 * scale; }

}  // namespace kobrix::data
