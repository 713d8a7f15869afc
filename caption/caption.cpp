#include "caption/caption.h"

#include "caption/caption_data.h"

namespace kobrix {

namespace cd = caption_data;

namespace {

constexpr int Length(const char* s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

constexpr std::array<BoxSize, 44> MakeBoxSizes() {
  std::array<BoxSize, 44> t{};
  for (int b = 0; b < cd::kBoxes; ++b) t[b + 1] = {cd::kBoxSizes[b][0], cd::kBoxSizes[b][1]};
  return t;
}

constexpr bool FontIsWellFormed() {
  for (const auto& glyph : cd::kFontRows) {
    for (const char* row : glyph) {
      if (Length(row) != cd::kGlyphWidth) return false;
      for (int k = 0; k < cd::kGlyphWidth; ++k) {
        if (row[k] != '#' && row[k] != '.') return false;
      }
    }
  }
  return true;
}
static_assert(FontIsWellFormed(), "glyph rows are 5 characters of '#' and '.'");

constexpr std::array<std::array<uint8_t, 35>, 45> MakeFont() {
  std::array<std::array<uint8_t, 35>, 45> font{};
  for (int g = 0; g < cd::kGlyphs; ++g) {
    for (int r = 0; r < cd::kGlyphHeight; ++r) {
      for (int c = 0; c < cd::kGlyphWidth; ++c) {
        font[g + 1][r * cd::kGlyphWidth + c] = cd::kFontRows[g][r][c] == '#' ? cd::kTextColour : 0;
      }
    }
  }
  return font;
}

constexpr bool SpriteIsWellFormed() {
  std::array<bool, cd::kSpriteWidth> column_used{};
  for (const char* row : cd::kSpriteRows) {
    if (Length(row) != cd::kSpriteWidth) return false;
    bool row_used = false;
    for (int k = 0; k < cd::kSpriteWidth; ++k) {
      if (row[k] != '.' && cd::SpriteColour(row[k]) == 0) return false;
      if (row[k] != '.') row_used = column_used[k] = true;
    }
    if (!row_used) return false;
  }
  for (bool used : column_used) {
    if (!used) return false;
  }
  return true;
}
static_assert(SpriteIsWellFormed(), "sprite rows are 37 known characters; every row and column has a pixel");

constexpr std::array<uint8_t, 26 * 37> MakeSprite() {
  std::array<uint8_t, 26 * 37> s{};
  for (int r = 0; r < cd::kSpriteHeight; ++r) {
    for (int k = 0; k < cd::kSpriteWidth; ++k) s[r * cd::kSpriteWidth + k] = cd::SpriteColour(cd::kSpriteRows[r][k]);
  }
  return s;
}

using Rgb = std::array<uint8_t, 3>;

// The report's colours, in runs of entries; entries not listed are black.
struct ColourRun {
  int first;
  std::array<Rgb, 8> colours;
  int count;
};

constexpr ColourRun kColourRuns[] = {
    {1, {{{6, 2, 9}, {13, 5, 19}, {20, 8, 30}, {22, 10, 32}, {24, 13, 35}, {27, 15, 38}, {29, 18, 41}, {32, 22, 43}}}, 8},
    {9, {{{35, 25, 46}, {38, 29, 49}, {41, 33, 52}, {44, 37, 54}, {48, 42, 57}, {52, 47, 60}, {56, 52, 63}}}, 7},
    {16, {{{20, 8, 30}, {13, 7, 21}, {23, 12, 34}, {25, 14, 36}, {27, 16, 38}, {29, 18, 41}, {31, 21, 43}, {34, 24, 45}}}, 8},
    {24, {{{36, 27, 47}, {38, 30, 49}, {41, 33, 52}, {44, 36, 54}, {47, 40, 56}, {49, 44, 58}, {52, 48, 60}, {56, 52, 63}}}, 8},
    {145, {{{59, 63, 53}, {52, 61, 48}, {45, 58, 44}, {39, 55, 41}, {35, 53, 42}, {32, 50, 43}, {28, 48, 45}, {24, 43, 45}}}, 8},
    {153, {{{21, 35, 43}, {18, 28, 40}, {15, 20, 38}, {14, 13, 35}, {17, 11, 32}, {20, 8, 30}, {49, 30, 36}, {46, 26, 34}}}, 8},
    {161, {{{43, 23, 34}, {40, 20, 33}, {37, 16, 32}, {35, 14, 32}, {32, 11, 32}, {27, 9, 29}, {22, 7, 26}, {58, 59, 48}}}, 8},
    {169, {{{55, 55, 38}, {51, 47, 29}, {48, 40, 21}, {49, 28, 59}, {45, 25, 56}, {41, 22, 54}, {39, 19, 51}, {35, 16, 49}}}, 8},
    {177, {{{32, 14, 46}, {29, 12, 44}, {26, 10, 41}, {23, 8, 39}, {21, 6, 36}, {18, 4, 34}, {16, 3, 32}, {49, 28, 59}}}, 8},
    {185, {{{50, 33, 59}, {52, 37, 60}, {55, 42, 61}, {56, 47, 61}, {59, 52, 62}, {61, 58, 62}, {63, 63, 63}, {56, 52, 63}}}, 8},
    {193, {{{52, 48, 61}, {49, 44, 59}, {46, 40, 56}, {43, 37, 54}, {41, 33, 52}, {38, 30, 50}, {35, 27, 48}, {33, 24, 45}}}, 8},
    {201, {{{31, 22, 43}, {29, 19, 41}, {27, 17, 39}, {25, 14, 37}, {23, 12, 34}, {21, 10, 32}, {20, 8, 30}}}, 7},
    {255, {{{63, 63, 63}}}, 1},
};

constexpr Palette MakeReportPalette() {
  Palette p{};
  for (const ColourRun& run : kColourRuns) {
    for (int k = 0; k < run.count; ++k) {
      for (int c = 0; c < 3; ++c) p[3 * (run.first + k) + c] = run.colours[k][c];
    }
  }
  return p;
}

void Plot(uint8_t* screen, int column, int row, uint8_t colour) {
  if (column < 0 || column >= kScreenWidth || row < 0 || row >= kScreenHeight) return;
  screen[row * kScreenWidth + column] = colour;
}

}  // namespace

const std::array<BoxSize, 44> BoxSizeTable = MakeBoxSizes();
const std::array<std::array<uint8_t, 35>, 45> CaptionFont = MakeFont();
const std::array<uint8_t, 26 * 37> CaptionSprite = MakeSprite();
const Palette ReportPalette = MakeReportPalette();

void DrawCaptionBox(uint8_t* screen, uint16_t box, uint16_t first, uint16_t last, uint16_t x, uint16_t y) {
  DrawCaptionBoxFrom(CaptionText, screen, box, first, last, x, y);
}

void DrawCaptionBoxFrom(std::span<const uint8_t> text, uint8_t* screen, uint16_t box, uint16_t first, uint16_t last,
                        uint16_t x, uint16_t y) {
  // A box number without an entry has no size to draw.
  if (!screen || box < 1 || box > cd::kBoxes) return;
  const int w = BoxSizeTable[box].width;
  const int h = BoxSizeTable[box].height;
  const int left = x - 5, right = x + 5 * w + 5, top = y - 17, bottom = y + 9 * h + 8;

  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) Plot(screen, column, row, cd::kFillColour);
  }
  for (int column = left; column <= right; ++column) {
    Plot(screen, column, top, cd::kFrameColour);
    Plot(screen, column, bottom, cd::kFrameColour);
  }
  for (int row = top; row <= bottom; ++row) {
    Plot(screen, left, row, cd::kFrameColour);
    Plot(screen, right, row, cd::kFrameColour);
  }

  // Numbers outside the table hold no code: they draw nothing and move nothing.
  const int codes = static_cast<int>(text.size()) - 1;
  auto code_at = [&](int i) { return i >= 1 && i <= codes ? int{text[static_cast<size_t>(i)]} : -1; };
  int pen_x = x, pen_y = y;
  for (int i = first; i <= last; ++i) {
    const int c = code_at(i);
    if (c == cd::kLineBreak) {
      pen_x = x;
      pen_y += 8;
      continue;
    }
    if (c >= 1 && c <= cd::kGlyphs) {
      const auto& glyph = CaptionFont[c];
      for (int r = 0; r < cd::kGlyphHeight; ++r) {
        for (int k = 0; k < cd::kGlyphWidth; ++k) {
          const uint8_t v = glyph[r * cd::kGlyphWidth + k];
          if (v != 0) Plot(screen, pen_x + k, pen_y + r, v);
        }
      }
    }
    if (c >= 0) pen_x += cd::Advance(c, code_at(i + 1));
  }

  for (int r = 1; r <= cd::kSpriteHeight; ++r) {
    for (int k = 1; k <= cd::kSpriteWidth; ++k) {
      const uint8_t v = CaptionSprite[(r - 1) * cd::kSpriteWidth + (k - 1)];
      if (v != 0) Plot(screen, x - 23 + k, y - 30 + r, v);
    }
  }
}

}  // namespace kobrix
