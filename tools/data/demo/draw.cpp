/*
 * Integer drawing on an indexed canvas. Rectangles, ellipses and text end in FillRect and lines in
 * Set, and both drop what lies off the canvas, so callers may pass coordinates outside it. Later
 * calls overwrite earlier ones, which makes the order of calls the depth order.
 */
#include "tools/data/demo/draw.h"

#include <cstdlib>

#include "tools/data/demo/font.h"

namespace kobrix::data {

int Sin256(int a) {
  // The mask wraps negative angles as well: -64 becomes 192.
  a &= 255;
  bool negative = a >= 128;
  int t = a & 127;  // 0..127 covers half a turn
  // A rational approximation of the half wave: exact at 0, 1/6, 1/2 of it and
  // within 0.2 % elsewhere, in integers only.
  int p = t * (128 - t);
  // At a = 64, p is 4096 and the quotient 16384 * 4096 / 65536 is 1024, the peak.
  int v = 1024 * 16 * p / (5 * 128 * 128 - 4 * p);
  return negative ? -v : v;
}

int ISqrt(int v) {
  if (v <= 0) return 0;
  int r = 0;
  // Finds the root bit by bit, starting at the largest power of four not above v. For 10, bit 4
  // leaves 6 with r = 4, then bit 1 leaves 1 with r = 3.
  int bit = 1 << 30;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

void Canvas::FillRect(int x, int y, int rw, int rh, uint8_t c) {
  int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  int x1 = x + rw > w ? w : x + rw, y1 = y + rh > h ? h : y + rh;
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) px[static_cast<size_t>(yy) * w + xx] = c;
  }
}

void Canvas::Frame(int x, int y, int rw, int rh, uint8_t c) {
  FillRect(x, y, rw, 1, c);
  FillRect(x, y + rh - 1, rw, 1, c);
  FillRect(x, y, 1, rh, c);
  FillRect(x + rw - 1, y, 1, rh, c);
}

void Canvas::FillCircle(int cx, int cy, int r, uint8_t c) { FillEllipse(cx, cy, r, r, c); }

void Canvas::FillEllipse(int cx, int cy, int rx, int ry, uint8_t c, int cut_below) {
  // Also keeps the division by ry below from meeting zero.
  if (rx <= 0 || ry <= 0) return;
  for (int dy = -ry; dy <= ry; ++dy) {
    if (dy > cut_below) break;
    // Half width of the row: rx * sqrt(1 - (dy/ry)^2).
    int half = rx * ISqrt(ry * ry - dy * dy) / ry;
    FillRect(cx - half, cy + dy, 2 * half + 1, 1, c);
  }
}

void Canvas::Line(int x0, int y0, int x1, int y1, uint8_t c) {
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    // Both tests use this saved value, so one pass can step in x and y together; testing the
    // updated err would bend the line.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::TextRows(int x, int y, std::string_view s, const uint8_t colours[8], int scale) {
  for (size_t i = 0; i < s.size(); ++i) {
    int gx = x + static_cast<int>(i) * 8 * scale;
    for (int r = 0; r < 8; ++r) {
      uint8_t bits = GlyphRow(s[i], r);
      for (int col = 0; col < 8; ++col) {
        if (bits & (0x80 >> col)) FillRect(gx + col * scale, y + r * scale, scale, scale, colours[r]);
      }
    }
  }
}

void Canvas::Text(int x, int y, std::string_view s, uint8_t c, int scale) {
  const uint8_t colours[8] = {c, c, c, c, c, c, c, c};
  TextRows(x, y, s, colours, scale);
}

void Canvas::ShadowText(int x, int y, std::string_view s, uint8_t c, uint8_t shadow_colour, int scale, int shadow) {
  // The shadow goes first so that the text covers it where they overlap.
  Text(x + shadow, y + shadow, s, shadow_colour, scale);
  Text(x, y, s, c, scale);
}

}  // namespace kobrix::data
