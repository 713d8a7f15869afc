// Caption boxes: geometry, the pen's advance rules, clipping, the built-in
// tables, every caption of the show inside its box, and the lines a box shows
// as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caption/caption.h"
#include "caption/caption_data.h"
#include "show/report_palette.h"
#include "show/report_script.h"

namespace kobrix {
namespace {

constexpr uint8_t kUnder = 0xEE;  // what the screen held before the box

// Pixels lie row by row, one colour index each. at() checks no bounds, so a column of -1 would
// read the last pixel of the row above; callers keep to coordinates on the screen.
struct Screen {
  std::vector<uint8_t> px = std::vector<uint8_t>(kScreenBytes, kUnder);
  uint8_t at(int column, int row) const { return px[static_cast<size_t>(row * kScreenWidth + column)]; }
  uint8_t* data() { return px.data(); }
};

// Stamps glyph c with its top left pixel at (column, row).
void Stamp(Screen& s, int c, int column, int row) {
  // A glyph is 5 columns by 7 rows stored row by row: k = 12 lands on row 2, column 2. Zero is
  // transparent and leaves the box colour in place.
  for (int k = 0; k < 35; ++k) {
    const uint8_t v = kCaptionFont[c][k];
    if (v != 0) s.px[static_cast<size_t>((row + k / 5) * kScreenWidth + column + k % 5)] = v;
  }
}

// Holds one entry so the list is not empty, though the range 2 to 1 selects nothing from it.
const std::vector<uint8_t> kNoCodes = {0};

// A box with no text (first after last).
Screen Empty(uint16_t box, uint16_t x, uint16_t y) {
  Screen s;
  DrawCaptionBox(kNoCodes, s.data(), box, 2, 1, x, y);
  return s;
}

TEST(CaptionBox, FillFrameAndSpriteGeometry) {
  const uint16_t x = 100, y = 60;  // box 6: 25 by 1
  const Screen s = Empty(6, x, y);
  // Named, not bound: a lambda below captures them.
  const caption_data::BoxFrame frame = caption_data::Frame(25, 1, x, y);
  const int left = frame.left, right = frame.right, top = frame.top, bottom = frame.bottom;
  EXPECT_EQ(left, 95);
  EXPECT_EQ(right, 230);
  EXPECT_EQ(top, 43);
  EXPECT_EQ(bottom, 77);
  // The sample points avoid the sprite, which spans columns 78 to 114 and rows 31 to 56 here. It
  // overlaps the top left corner at (95, 43), so the top edge is probed at column 200 and the left
  // edge at row 70.
  EXPECT_EQ(s.at(right, bottom), 21);
  EXPECT_EQ(s.at(200, top), 21);
  EXPECT_EQ(s.at(200, bottom), 21);
  EXPECT_EQ(s.at(left, 70), 21);
  EXPECT_EQ(s.at(right, 50), 21);
  EXPECT_EQ(s.at(right - 1, bottom - 1), 17);
  EXPECT_EQ(s.at(left + 1, 70), 17);
  EXPECT_EQ(s.at(x, y), 17);
  EXPECT_EQ(s.at(right + 1, 50), kUnder);
  EXPECT_EQ(s.at(200, bottom + 1), kUnder);
  EXPECT_EQ(s.at(200, top - 1), kUnder);
  EXPECT_EQ(s.at(left - 1, 70), kUnder);
  // The sprite covers columns x-22..x+14, rows y-29..y-4, drawn last; where
  // it is transparent the box or the old picture shows.
  const Screen box_only = [&] {
    // Builds the frame and fill by hand, without DrawCaptionBox, so that the comparison below
    // covers every pixel of the screen and not just the points probed above.
    Screen b;
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        const bool edge = row == top || row == bottom || column == left || column == right;
        b.px[static_cast<size_t>(row * kScreenWidth + column)] = edge ? 21 : 17;
      }
    }
    return b;
  }();
  EXPECT_EQ(s.px, [&] {
    Screen b = box_only;
    for (int r = 0; r < 26; ++r) {
      for (int k = 0; k < 37; ++k) {
        const uint8_t v = kCaptionSprite[static_cast<size_t>(r * 37 + k)];
        if (v) b.px[static_cast<size_t>((y - 29 + r) * kScreenWidth + x - 22 + k)] = v;
      }
    }
    return b.px;
  }());
}

TEST(CaptionBox, PenAdvanceRules) {
  struct Glyph {
    int code, dx, dy;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    std::vector<Glyph> glyphs;  // where each drawn glyph lands, from (x, y)
  };
  // The offsets follow from a step of 5, one less after glyph 9, one less when 9 comes next, and
  // one more after 22. So 9 to 9 is 5 - 1 - 1 = 3, and 22 to 9 is 5 + 1 - 1 = 5. A break returns
  // to x and goes down 8 rows.
  const Case cases[] = {
      {"plain glyphs", {1, 2}, {{1, 0, 0}, {2, 5, 0}}},
      {"glyph 9 after 9", {9, 9}, {{9, 0, 0}, {9, 3, 0}}},
      {"glyph before 9", {1, 9, 2}, {{1, 0, 0}, {9, 4, 0}, {2, 8, 0}}},
      {"22 then 9", {22, 9}, {{22, 0, 0}, {9, 5, 0}}},
      {"22 then another", {22, 1}, {{22, 0, 0}, {1, 6, 0}}},
      {"blank before 9 has no look-ahead", {0, 9}, {{9, 5, 0}}},
      {"codes above 45 draw nothing and stay", {1, 46, 255, 2}, {{1, 0, 0}, {2, 5, 0}}},
      {"line break", {1, 2, 45, 3}, {{1, 0, 0}, {2, 5, 0}, {3, 0, 8}}},
      {"leading break leaves the first line empty", {45, 1}, {{1, 0, 8}}},
      {"two breaks leave an empty line", {1, 45, 45, 2}, {{1, 0, 0}, {2, 0, 16}}},
  };
  const uint16_t box = 6, x = 100, y = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The range drawn below starts at index 1, so index 0 needs a filler; without it the first
    // code of each case would be skipped.
    std::vector<uint8_t> text = {0};
    text.insert(text.end(), c.codes.begin(), c.codes.end());
    Screen s;
    DrawCaptionBox(text, s.data(), box, 1, static_cast<uint16_t>(c.codes.size()), x, y);
    // Starting from an empty box lets the comparison catch stray pixels as well as misplaced
    // glyphs. The sprite ends at row 56 and text starts at row 60, so the order of stamping does
    // not matter.
    Screen expected = Empty(box, x, y);
    for (const Glyph& g : c.glyphs) Stamp(expected, g.code, x + g.dx, y + g.dy);
    EXPECT_EQ(s.px, expected.px);
  }
}

TEST(CaptionBox, ClipsToTheScreenOnly) {
  // The show's first caption puts the sprite's top row on row -1.
  const ReportScene& first = BuiltInReport().scenes[0];
  const CaptionCall& c = first.caption;
  const auto last = static_cast<uint16_t>(first.codes.size() - 1);
  ASSERT_EQ(c.y, 28);
  Screen s;
  DrawSceneCaption(s.data(), first);
  // Sprite row r lands on screen row 28 - 29 + r = r - 1. Row 0 falls above the screen, so the
  // check starts at 1.
  for (int r = 1; r < 26; ++r) {
    for (int k = 0; k < 37; ++k) {
      const uint8_t v = kCaptionSprite[static_cast<size_t>(r * 37 + k)];
      if (v != 0) {
        ASSERT_EQ(s.at(c.x - 22 + k, r - 1), v) << r << "," << k;
      }
    }
  }
  // Boxes hanging off the left, right and bottom edges do not wrap around.
  for (uint16_t x : {0, 2, 300, 319}) {
    SCOPED_TRACE(x);
    Screen e;
    DrawCaptionBox(first.codes, e.data(), 11, 1, last, x, 190);
    // A pixel written at column -1 without clipping would land at column 319 of the row above, and
    // one at column 320 at column 0 of the row below. The two columns at the edge away from the
    // box must therefore stay untouched.
    for (int row = 0; row < kScreenHeight; ++row) {
      const int far = x < 160 ? 319 : 0;
      ASSERT_EQ(e.at(far, row), kUnder) << row;
      ASSERT_EQ(e.at(x < 160 ? 318 : 1, row), kUnder) << row;
    }
  }
}

TEST(CaptionBox, NumbersOutsideTheTablesReadNothingBeyondThem) {
  const std::vector<uint8_t>& codes = BuiltInReport().scenes[0].codes;
  const auto last = static_cast<uint16_t>(codes.size() - 1);
  for (uint16_t box : {0, 44, 65535}) {
    Screen s;
    DrawCaptionBox(codes, s.data(), box, 1, last, 100, 60);
    EXPECT_EQ(s.px, Screen().px) << box;
  }
  // Codes outside the table draw nothing and move nothing.
  Screen whole, beyond;
  DrawCaptionBox(codes, whole.data(), 1, 1, last, 22, 28);
  // The range 0 to 65535 takes in index 0 and runs far past the last code, yet must give the same
  // picture as 1 to last.
  DrawCaptionBox(codes, beyond.data(), 1, 0, 65535, 22, 28);
  EXPECT_EQ(whole.px, beyond.px);
  // There is nothing to compare here; the call only has to return when given no screen.
  DrawCaptionBox(codes, nullptr, 1, 1, last, 22, 28);
}

TEST(CaptionBox, EveryShowCaptionStaysInsideItsBox) {
  const std::vector<ReportScene>& scenes = BuiltInReport().scenes;
  for (size_t n = 0; n < scenes.size(); ++n) {
    const CaptionCall& c = scenes[n].caption;
    SCOPED_TRACE("scene " + std::to_string(n + 1));
    const BoxSize size = kBoxSizeTable[c.box];
    // The names bind by position, so they depend on the frame's members staying in the order left,
    // right, top, bottom.
    const auto [left, right, top, bottom] = caption_data::Frame(size.width, size.height, c.x, c.y);
    ASSERT_GE(left, 0);
    // The sprite starts 29 rows above y, and one row may be lost off the top: the first caption,
    // at y = 28, reaches row -1.
    ASSERT_GE(c.y - 29, -1);
    ASSERT_LE(right, 319);
    ASSERT_LE(bottom, 199);
    Screen s;
    DrawSceneCaption(s.data(), scenes[n]);
    // The same box without text is the reference, so any pixel that differs from it was drawn by
    // the text.
    const Screen e = Empty(c.box, c.x, c.y);
    int text_pixels = 0;
    for (int row = 0; row < kScreenHeight; ++row) {
      for (int column = 0; column < kScreenWidth; ++column) {
        if (s.at(column, row) == e.at(column, row)) continue;
        ++text_pixels;
        ASSERT_EQ(s.at(column, row), 28);
        // The comparisons are strict because text may not touch the frame, which occupies the edge
        // rows and columns themselves.
        ASSERT_TRUE(column > left && column < right && row > top && row < bottom) << column << "," << row;
      }
    }
    // Without this a caption that drew nothing would pass, since the checks above run only on
    // differing pixels.
    EXPECT_GT(text_pixels, 0);
  }
}

TEST(CaptionLines, AreTheLinesTheBoxDraws) {
  // H I, break, blank, 1 ., break, break: trailing blanks and empty last lines go, codes above 45 draw nothing.
  const std::vector<uint8_t> codes = {8, 9, 0, 0, 45, 0, 28, 37, 99, 45, 45, 0};
  // Here the list is read from index 0: 8 and 9 give H and I. The blank that opens the second line
  // stays, while the two before the first break are dropped.
  EXPECT_EQ(CaptionLines(codes), (std::vector<std::string>{"HI", " 1."}));
  EXPECT_TRUE(CaptionLines({}).empty());
}

TEST(ReportPalette, Entries) {
  struct Entry {
    int n;
    uint8_t r, g, b;
  };
  const Entry entries[] = {{0, 0, 0, 0},      {1, 6, 2, 9},       {8, 32, 22, 43},    {15, 56, 52, 63},
                           {16, 20, 8, 30},   {17, 13, 7, 21},    {21, 29, 18, 41},   {28, 47, 40, 56},
                           {31, 56, 52, 63},  {32, 0, 0, 0},      {144, 0, 0, 0},     {145, 59, 63, 53},
                           {160, 46, 26, 34}, {168, 58, 59, 48},  {176, 35, 16, 49},  {184, 49, 28, 59},
                           {191, 63, 63, 63}, {192, 56, 52, 63},  {200, 33, 24, 45},  {207, 20, 8, 30},
                           {208, 0, 0, 0},    {254, 0, 0, 0},     {255, 63, 63, 63}};
  for (const Entry& e : entries) {
    // Entry n takes three bytes from 3 * n, in the order red, green, blue.
    EXPECT_EQ(kReportPalette[3 * e.n], e.r) << e.n;
    EXPECT_EQ(kReportPalette[3 * e.n + 1], e.g) << e.n;
    EXPECT_EQ(kReportPalette[3 * e.n + 2], e.b) << e.n;
  }
  for (int n : {33, 100, 143, 209, 230, 253}) {
    // The OR of the three components is 0 only if each of them is 0, so one check proves the entry
    // black.
    EXPECT_EQ(kReportPalette[3 * n] | kReportPalette[3 * n + 1] | kReportPalette[3 * n + 2], 0) << n;
  }
  // Components run from 0 to 63, not to 255.
  for (uint8_t v : kReportPalette) ASSERT_LE(v, 63);
}

TEST(BoxSizeTable, Entries) {
  struct Entry {
    int box, w, h;
  };
  // Box numbers index the table directly, with no offset. 1 and 43 lie just inside 0 and 44, the
  // numbers that must draw nothing in the test of numbers outside the tables.
  for (const Entry& e : {Entry{1, 29, 6}, Entry{11, 11, 1}, Entry{22, 29, 3}, Entry{31, 37, 2}, Entry{33, 36, 6},
                         Entry{43, 16, 3}}) {
    EXPECT_EQ(kBoxSizeTable[e.box].width, e.w) << e.box;
    EXPECT_EQ(kBoxSizeTable[e.box].height, e.h) << e.box;
  }
}

}  // namespace
}  // namespace kobrix
