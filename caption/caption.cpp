/*
 * Draws caption boxes into a byte-per-pixel screen and turns caption codes back into lines of
 * text. The glyphs and the sprite are written as rows of characters; static_asserts check those
 * rows while compiling, and the Make functions turn them into the tables that DrawCaptionBox
 * reads. A box is painted back to front, fill, frame, text and then sprite, so each layer covers
 * the one before.
 */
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
  // Boxes are numbered from 1, so entry 0 stays zero and DrawCaptionBox refuses it.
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

// Glyph g is stored at g + 1, which leaves code 0 blank. Pixels lie row by row: row 2, column 3 is
// at 2 * 5 + 3 = 13.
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
  // A column may get its first pixel in the last row, so this check has to wait until all rows are
  // read.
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

// Clips pixel by pixel, so a box may hang over any edge; unchecked, a column of kScreenWidth would
// land at the start of the next row.
void Plot(uint8_t* screen, int column, int row, uint8_t colour) {
  if (column < 0 || column >= kScreenWidth || row < 0 || row >= kScreenHeight) return;
  screen[row * kScreenWidth + column] = colour;
}

}  // namespace

const std::array<BoxSize, 44> kBoxSizeTable = MakeBoxSizes();
const std::array<std::array<uint8_t, 35>, 45> kCaptionFont = MakeFont();
const std::array<uint8_t, 26 * 37> kCaptionSprite = MakeSprite();

void DrawCaptionBox(std::span<const uint8_t> text, uint8_t* screen, uint16_t box, uint16_t first, uint16_t last,
                    uint16_t x, uint16_t y) {
  // DIFFERENCE(table-range): a box number without an entry has no size to draw.
  if (!screen || box < 1 || box > cd::kBoxes) return;
  const auto [left, right, top, bottom] = cd::Frame(kBoxSizeTable[box].width, kBoxSizeTable[box].height, x, y);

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

  cd::WalkPen(text, first, last, x, y, [&](int, int c, int pen_x, int pen_y) {
    const auto& glyph = kCaptionFont[c];
    for (int r = 0; r < cd::kGlyphHeight; ++r) {
      for (int k = 0; k < cd::kGlyphWidth; ++k) {
        const uint8_t v = glyph[r * cd::kGlyphWidth + k];
        // Zero pixels are skipped to let the fill show between the strokes.
        if (v != 0) Plot(screen, pen_x + k, pen_y + r, v);
      }
    }
    return true;
  });

  for (int r = 1; r <= cd::kSpriteHeight; ++r) {
    for (int k = 1; k <= cd::kSpriteWidth; ++k) {
      const uint8_t v = kCaptionSprite[(r - 1) * cd::kSpriteWidth + (k - 1)];
      // The sprite spans columns x - 22 to x + 14 and rows y - 29 to y - 4. The sums are signed: x
      // = 10 with k = 1 gives column -12, which Plot drops.
      if (v != 0) Plot(screen, x - 23 + k, y - 30 + r, v);
    }
  }
}

std::vector<std::string> CaptionLines(std::span<const uint8_t> codes) {
  // One line exists from the start, so back() is valid before any line break.
  std::vector<std::string> lines(1);
  for (const uint8_t code : codes) {
    const char c = cd::CharOfGlyph(code);
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != 0) {
      lines.back().push_back(c);
    }
  }
  // For a line of spaces the search gives npos, and npos + 1 wraps to 0, erasing it all. Trimming
  // comes first so that such lines count as empty when trailing ones are dropped; empty lines
  // between others stay.
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace kobrix
