// The colour tables the VGA BIOS loads at a mode set.
#include <array>

#include "display/display.h"

namespace kobrix {
namespace {

// Text modes: the 64 colours of the EGA (two bits per component: primary
// 2/3, secondary 1/3), the rest black.
Palette MakeTextColours() {
  Palette p{};
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int primary, int secondary) {
      return static_cast<uint8_t>(((i >> primary) & 1) * 42 + ((i >> secondary) & 1) * 21);
    };
    p[3 * i] = level(2, 5);
    p[3 * i + 1] = level(1, 4);
    p[3 * i + 2] = level(0, 3);
  }
  return p;
}

// 256-colour modes: the 16 CGA colours, 16 greys, then nine rings of 24 hues
// (three intensities times three saturations), then eight blacks.
Palette MakeGraphicsColours() {
  Palette p{};
  static constexpr uint8_t cga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  static constexpr uint8_t rings[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int e = 0;
  for (const auto& c : cga) {
    p[3 * e] = c[0];
    p[3 * e + 1] = c[1];
    p[3 * e + 2] = c[2];
    ++e;
  }
  for (uint8_t g : greys) {
    p[3 * e] = p[3 * e + 1] = p[3 * e + 2] = g;
    ++e;
  }
  for (const auto& v : rings) {
    // Around the hue circle from blue through magenta, red, yellow, green and cyan.
    for (int h = 0; h < 24; ++h) {
      const int seg = h / 4, k = h % 4;
      uint8_t r, g, b;
      switch (seg) {
        case 0: r = v[k]; g = v[0]; b = v[4]; break;
        case 1: r = v[4]; g = v[0]; b = v[4 - k]; break;
        case 2: r = v[4]; g = v[k]; b = v[0]; break;
        case 3: r = v[4 - k]; g = v[4]; b = v[0]; break;
        case 4: r = v[0]; g = v[4]; b = v[k]; break;
        default: r = v[0]; g = v[4 - k]; b = v[4]; break;
      }
      p[3 * e] = r;
      p[3 * e + 1] = g;
      p[3 * e + 2] = b;
      ++e;
    }
  }
  return p;  // entries 248..255 stay black
}

}  // namespace

const Palette& DefaultColours(VideoMode mode) {
  static const Palette text = MakeTextColours();
  static const Palette graphics = MakeGraphicsColours();
  return mode == VideoMode::Text3 ? text : graphics;
}

const char* VideoModeName(VideoMode mode) {
  switch (mode) {
    case VideoMode::Text3: return "3";
    case VideoMode::Vga13h: return "13h";
    case VideoMode::Vesa101h: return "101h";
  }
  return "?";
}

}  // namespace kobrix
