// The caption boxes' built-in art in its source form, and the layout rules
// that the renderer and the caption-text generator share. Plain constexpr
// data with no dependencies, so the build-time generator can use it too.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kobrix::caption_data {

inline constexpr int kBoxes = 43;
inline constexpr int kTextCodes = 3377;
inline constexpr int kGlyphs = 44;
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kSpriteWidth = 37;
inline constexpr int kSpriteHeight = 26;

inline constexpr uint8_t kBlank = 0;
inline constexpr uint8_t kLineBreak = 45;
inline constexpr uint8_t kNarrowGlyph = 9;  // I: set closer to both neighbours
inline constexpr uint8_t kWideGlyph = 22;   // V: the glyph after it sits one pixel further

inline constexpr uint8_t kFillColour = 17;
inline constexpr uint8_t kFrameColour = 21;
inline constexpr uint8_t kTextColour = 28;

// Box 1..43: width in characters, height in lines.
inline constexpr std::array<std::array<uint8_t, 2>, kBoxes> kBoxSizes = {{
    {29, 6}, {33, 4}, {28, 3}, {29, 3}, {19, 4}, {25, 1}, {24, 6}, {22, 1}, {20, 3}, {15, 2}, {11, 1},
    {33, 3}, {26, 5}, {23, 2}, {26, 3}, {20, 2}, {26, 5}, {26, 3}, {28, 5}, {29, 3}, {25, 3}, {29, 3},
    {27, 3}, {28, 4}, {27, 2}, {29, 3}, {30, 2}, {26, 1}, {22, 3}, {29, 1}, {37, 2}, {18, 3}, {36, 6},
    {21, 3}, {21, 3}, {20, 2}, {31, 6}, {23, 5}, {29, 2}, {21, 3}, {13, 1}, {31, 5}, {16, 3},
}};

// Where a box of width by height characters, its text starting at (x, y),
// draws its frame: the outermost columns and rows of its fill.
struct BoxFrame {
  int left, right, top, bottom;
};
constexpr BoxFrame Frame(int width, int height, int x, int y) {
  return {x - 5, x + 5 * width + 5, y - 17, y + 9 * height + 8};
}

// How far the pen moves after code c, given the code that follows (-1 when
// there is none). Codes above 45 leave the pen where it is; a line break is
// handled by the caller.
constexpr int Advance(int c, int next) {
  if (c == kBlank) return kGlyphWidth;
  if (c < 1 || c > kGlyphs) return 0;
  int advance = kGlyphWidth;
  if (c == kNarrowGlyph) advance -= 1;
  if (c == kWideGlyph) advance += 1;
  if (next == kNarrowGlyph) advance -= 1;
  return advance;
}

// The pen's walk over the codes first..last of `text` (a table of glyph
// codes, index 0 unused) from (x, y): glyph(i, code, pen_x, pen_y) for each
// code that draws a glyph, with the glyph's top left corner at the pen; the
// walk stops where glyph returns false.
template <typename Glyph>
constexpr void WalkPen(std::span<const uint8_t> text, int first, int last, int x, int y, Glyph glyph) {
  // DIFFERENCE(table-range): numbers outside the table hold no code: they
  // draw nothing and move nothing.
  const int codes = static_cast<int>(text.size()) - 1;
  auto code_at = [&](int i) { return i >= 1 && i <= codes ? int{text[static_cast<size_t>(i)]} : -1; };
  int pen_x = x, pen_y = y;
  for (int i = first; i <= last; ++i) {
    const int c = code_at(i);
    if (c == kLineBreak) {
      pen_x = x;
      pen_y += 8;
      continue;
    }
    if (c >= 1 && c <= kGlyphs && !glyph(i, c, pen_x, pen_y)) return;
    if (c >= 0) pen_x += Advance(c, code_at(i + 1));
  }
}

// Text characters and their glyphs: A-Z are 1-26, 0-9 are 27-36, then the
// punctuation in this order (37-44). A space is the blank, a line end the
// line break. Lower case reads as upper case.
inline constexpr char kPunctuation[] = ".,!?'-:&";

constexpr int GlyphOfChar(char ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 1;
  if (ch >= '0' && ch <= '9') return ch - '0' + 27;
  for (int k = 0; kPunctuation[k] != 0; ++k) {
    if (kPunctuation[k] == ch) return 37 + k;
  }
  if (ch == ' ') return kBlank;
  return -1;
}

// The character a glyph code stands for: ' ' for the blank, '\n' for the
// line break, 0 for a code that draws nothing.
constexpr char CharOfGlyph(int code) {
  if (code == kBlank) return ' ';
  if (code == kLineBreak) return '\n';
  if (code >= 1 && code <= 26) return static_cast<char>('A' + code - 1);
  if (code >= 27 && code <= 36) return static_cast<char>('0' + code - 27);
  if (code >= 37 && code <= 44) return kPunctuation[code - 37];
  return 0;
}

// The 44 glyphs, '#' in the text colour, '.' transparent.
using GlyphRows = std::array<const char*, kGlyphHeight>;
inline constexpr std::array<GlyphRows, kGlyphs> kFontRows = {{
    // A          B          C          D          E          F          G
    {".##..", "#..#.", "#..#.", "####.", "#..#.", "#..#.", "#..#."},
    {"###..", "#..#.", "#..#.", "###..", "#..#.", "#..#.", "###.."},
    {".##..", "#..#.", "#....", "#....", "#....", "#..#.", ".##.."},
    {"###..", "#..#.", "#..#.", "#..#.", "#..#.", "#..#.", "###.."},
    {"####.", "#....", "#....", "###..", "#....", "#....", "####."},
    {"####.", "#....", "#....", "###..", "#....", "#....", "#...."},
    {".##..", "#..#.", "#....", "#.##.", "#..#.", "#..#.", ".###."},
    // H: 8; I: 9, narrow, one column a pixel in from the left
    {"#..#.", "#..#.", "#..#.", "####.", "#..#.", "#..#.", "#..#."},
    {".#...", ".#...", ".#...", ".#...", ".#...", ".#...", ".#..."},
    // J          K          L          M (5 wide)
    {"...#.", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."},
    {"#..#.", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#..#."},
    {"#....", "#....", "#....", "#....", "#....", "#....", "####."},
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},
    // N          O          P          Q          R          S          T
    {"#..#.", "##.#.", "##.#.", "#.##.", "#.##.", "#..#.", "#..#."},
    {".##..", "#..#.", "#..#.", "#..#.", "#..#.", "#..#.", ".##.."},
    {"###..", "#..#.", "#..#.", "###..", "#....", "#....", "#...."},
    {".##..", "#..#.", "#..#.", "#..#.", "#..#.", "#.#..", ".#.#."},
    {"###..", "#..#.", "#..#.", "###..", "#.#..", "#..#.", "#..#."},
    {".###.", "#....", "#....", ".##..", "...#.", "...#.", "###.."},
    {"###..", ".#...", ".#...", ".#...", ".#...", ".#...", ".#..."},
    // U          V: 22, full width for its extra pixel          W (5 wide)
    {"#..#.", "#..#.", "#..#.", "#..#.", "#..#.", "#..#.", ".##.."},
    {"#...#", "#...#", "#...#", ".#.#.", ".#.#.", ".#.#.", "..#.."},
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"},
    // X          Y          Z
    {"#..#.", "#..#.", "#..#.", ".##..", "#..#.", "#..#.", "#..#."},
    {"#.#..", "#.#..", "#.#..", ".#...", ".#...", ".#...", ".#..."},
    {"####.", "...#.", "...#.", "..#..", ".#...", "#....", "####."},
    // 0 .. 9
    {".##..", "#..#.", "#.##.", "##.#.", "#..#.", "#..#.", ".##.."},
    {".#...", "##...", ".#...", ".#...", ".#...", ".#...", "###.."},
    {".##..", "#..#.", "...#.", "..#..", ".#...", "#....", "####."},
    {"###..", "...#.", "...#.", ".##..", "...#.", "...#.", "###.."},
    {"#..#.", "#..#.", "#..#.", "####.", "...#.", "...#.", "...#."},
    {"####.", "#....", "#....", "###..", "...#.", "...#.", "###.."},
    {".##..", "#....", "#....", "###..", "#..#.", "#..#.", ".##.."},
    {"####.", "...#.", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".##..", "#..#.", "#..#.", ".##..", "#..#.", "#..#.", ".##.."},
    {".##..", "#..#.", "#..#.", ".###.", "...#.", "...#.", ".##.."},
    // .          ,          !          ?          '          -          :          &
    {".....", ".....", ".....", ".....", ".....", ".....", ".#..."},
    {".....", ".....", ".....", ".....", ".....", ".#...", "#...."},
    {".#...", ".#...", ".#...", ".#...", ".#...", ".....", ".#..."},
    {".##..", "#..#.", "...#.", "..#..", ".#...", ".....", ".#..."},
    {".#...", ".#...", ".....", ".....", ".....", ".....", "....."},
    {".....", ".....", ".....", "###..", ".....", ".....", "....."},
    {".....", ".....", ".#...", ".....", ".....", ".#...", "....."},
    {".#...", "#.#..", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"},
}};

// The rightmost column that code c's pixels reach, counted from the pen; -1
// for a code that draws nothing.
constexpr int GlyphReach(int c) {
  int reach = -1;
  if (c < 1 || c > kGlyphs) return reach;
  for (const char* row : kFontRows[static_cast<size_t>(c - 1)]) {
    for (int k = 0; k < kGlyphWidth; ++k) {
      if (row[k] == '#' && k > reach) reach = k;
    }
  }
  return reach;
}

// A 3.5-inch disk: '#' the frame colour 21, '0'..'7' the colours 24..31,
// '.' transparent.
inline constexpr std::array<const char*, kSpriteHeight> kSpriteRows = {{
    "##################################...",
    "#111111165555555555555555556111111#..",
    "#1333111655555555550000005561111111#.",
    "#13331116555555555500000055611111111#",
    "#11111116555555555500000055611111110#",
    "#11111116555555555500000055611111110#",
    "#11111116555555555500000055611111110#",
    "#11111116555555555500000055611111110#",
    "#11111116555555555500000055611111110#",
    "#11111116555555555555555555611111110#",
    "#11111116666666666666666666611111110#",
    "#11111111111111111111111111111111110#",
    "#11111111111111111111111111111111110#",
    "#11133333333333333333333333333333110#",
    "#11177777777777777777777777777777110#",
    "#11177777777777777777777777777777110#",
    "#11177744444444444444444444444777110#",
    "#11177777777777777777777777777777110#",
    "#11177777777777777777777777777777110#",
    "#11177744444444444444444444444777110#",
    "#10077777777777777777777777777777110#",
    "#10077777777777777777777777777777110#",
    "#10077744444444444444444444444777110#",
    "#11177777777777777777777777777777110#",
    "#00000000000000000000000000000000000#",
    "#####################################",
}};

constexpr uint8_t SpriteColour(char ch) {
  if (ch == '#') return kFrameColour;
  if (ch >= '0' && ch <= '7') return static_cast<uint8_t>(24 + (ch - '0'));
  return 0;
}

}  // namespace kobrix::caption_data
