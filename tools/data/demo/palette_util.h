// Building colour tables for the pictures that bring their own.
#pragma once

#include <array>
#include <cstdint>

namespace kobrix::data {

struct Rgb {
  int r, g, b;
};

inline void SetEntry(std::array<uint8_t, 768>& pal, int e, Rgb c) {
  pal[3 * e] = static_cast<uint8_t>(c.r);
  pal[3 * e + 1] = static_cast<uint8_t>(c.g);
  pal[3 * e + 2] = static_cast<uint8_t>(c.b);
}

// Entries first .. first + count - 1 run evenly from a to b.
inline void Gradient(std::array<uint8_t, 768>& pal, int first, int count, Rgb a, Rgb b) {
  for (int i = 0; i < count; ++i) {
    int d = count > 1 ? count - 1 : 1;
    SetEntry(pal, first + i, {a.r + (b.r - a.r) * i / d, a.g + (b.g - a.g) * i / d, a.b + (b.b - a.b) * i / d});
  }
}

}  // namespace kobrix::data
