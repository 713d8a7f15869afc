// The text screen as the window and the frame dumps draw it.
#include <gtest/gtest.h>

#include <set>

#include "display/colour.h"
#include "display/display.h"
#include "host/run/virtual_host.h"
#include "host/picture/png.h"
#include "host/picture/font.h"
#include "host/picture/text_screen.h"
#include "tests/testing.h"

namespace kobrix::testing {
namespace {

// The set refuses a glyph it already holds, which is how two characters with the same shape are
// found. The space is checked apart, since it must be blank. The cast to uint8_t keeps 0xFE from
// becoming a negative number where char is signed.
TEST(TextFont, DrawsEveryCharacterTheShowWritesEachDifferently) {
  std::set<Glyph> seen;
  std::string chars;
  for (int c = '!'; c <= '~'; ++c) chars.push_back(static_cast<char>(c));
  chars.push_back('\xFE');
  for (char ch : chars) {
    const Glyph& g = GlyphOf(static_cast<uint8_t>(ch));
    EXPECT_NE(g, Glyph{}) << "blank glyph for " << ch;
    EXPECT_TRUE(seen.insert(g).second) << "glyph of " << ch << " drawn twice";
  }
  EXPECT_EQ(GlyphOf(' '), Glyph{});
}

// A colour table where entry e is (e % 64, e / 4 % 64, 63 - e % 64): every entry differs.
Palette Distinct() {
  // The red value holds the low six bits of e and the green one bits 2 to 7, so together they
  // identify the entry. Values stay within the DAC's 0 to 63: entry 62 is (62, 15, 1).
  Palette p{};
  for (int e = 0; e < 256; ++e) {
    p[3 * e] = static_cast<uint8_t>(e % 64);
    p[3 * e + 1] = static_cast<uint8_t>(e / 4 % 64);
    p[3 * e + 2] = static_cast<uint8_t>(63 - e % 64);
  }
  return p;
}

// Builds the 0x00RRGGBB word expected on screen from a colour table entry, not from a text
// attribute's colour number.
uint32_t Rgb(const Palette& p, int entry) {
  return uint32_t(DacTo8Bit(p[3 * entry])) << 16 | uint32_t(DacTo8Bit(p[3 * entry + 1])) << 8 |
         DacTo8Bit(p[3 * entry + 2]);
}

// A text screen with its rendered image. Put changes only the cells, so Render must run before At
// can show the change. Cells are 9 by 16 pixels: Put(10, 5) writes bytes 820 and 821, and At(10,
// 5, 7, 0) reads pixel 80 * 720 + 97 = 57697.
struct Screen {
  TextConsole text;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kTextImageWidth * kTextImageHeight);
  Palette colours = Distinct();
  void Put(int col, int row, uint8_t ch, uint8_t attr) {
    text.cells[2 * (row * 80 + col)] = ch;
    text.cells[2 * (row * 80 + col) + 1] = attr;
  }
  // The default cursor sits in the bottom right cell, away from the cells that the tests examine.
  void Render(uint64_t frame, int cursor_col = 79, int cursor_row = 24) {
    RenderTextScreen(text.cells, colours, cursor_col, cursor_row, TextBlinkAt(frame), pixels);
  }
  uint32_t At(int col, int row, int x, int y) const { return pixels[(row * 16 + y) * 720 + col * 9 + x]; }
};

TEST(TextRender, TextColoursShowTheirColourTableEntries) {
  // Text colours reach the table through a mapping: 6 goes to entry 20 and 8 to 15 go to 56 to 63.
  // Using the colour number as the index would fail here.
  const int entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  Screen s;
  for (int c = 0; c < 16; ++c) {
    s.Put(c, 0, 0xDB, static_cast<uint8_t>(c));                // a full block in colour c
    // A background has three bits, because the attribute's top bit means blinking. Colour 9 thus
    // gives attribute 0x1F, background 1.
    s.Put(c, 1, ' ', static_cast<uint8_t>((c & 7) << 4 | 15));  // a blank on background c
  }
  s.Render(0);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(s.At(c, 0, 4, 8), Rgb(s.colours, entries[c])) << "foreground " << c;
    EXPECT_EQ(s.At(c, 1, 4, 8), Rgb(s.colours, entries[c & 7])) << "background " << c;
  }
}

TEST(TextRender, NinthColumnRepeatsOnlyForTheLineCharacters) {
  const struct {
    uint8_t ch;
    int row;  // a glyph row whose eighth pixel is lit
    bool repeated;
  } cases[] = {{0xC4, 7, true}, {0xDB, 3, true}, {0xDF, 0, true}, {0xC0, 7, true},
               {'_', 14, false}, {0xB1, 1, false}, {0xE0, 0, false}};
  for (const auto& c : cases) {
    Screen s;
    s.Put(10, 5, c.ch, 0x0F);
    s.Render(0);
    const uint32_t fg = Rgb(s.colours, 63), bg = Rgb(s.colours, 0);
    if (c.ch == 0xE0) {  // not drawn: a blank cell
      EXPECT_EQ(s.At(10, 5, 7, 0), bg);
      continue;
    }
    EXPECT_EQ(s.At(10, 5, 7, c.row), fg) << int(c.ch);
    // The ninth pixel has no glyph bit of its own. It copies the eighth for 0xC0 to 0xDF, which
    // joins line characters across cells, and is background for the others.
    EXPECT_EQ(s.At(10, 5, 8, c.row), c.repeated ? fg : bg) << int(c.ch);
  }
}

TEST(TextRender, CursorAndBlinkingCharactersFollowTheFrameCount) {
  Screen s;
  s.Put(3, 2, 'A', 0x0E);  // yellow on black
  s.Put(5, 2, 'A', 0x8E);  // the same, blinking
  const uint32_t yellow = Rgb(s.colours, 62), black = Rgb(s.colours, 0);
  // The cursor changes every 8 frames and the characters every 16. Frame 24 is in the odd half of
  // both periods (24 / 8 = 3, 24 / 16 = 1), so both are hidden; at 32 both are back.
  const struct {
    uint64_t frame;
    bool cursor, chars;
  } cases[] = {{0, true, true}, {7, true, true}, {8, false, true}, {16, true, false}, {24, false, false}, {32, true, true}};
  for (const auto& c : cases) {
    s.Render(c.frame, 3, 2);
    // These two points are ones the A leaves dark, so a lit pixel there belongs to the cursor.
    // They also show that it reaches both the first and the ninth column.
    EXPECT_EQ(s.At(3, 2, 8, 13), c.cursor ? yellow : black) << "frame " << c.frame;
    EXPECT_EQ(s.At(3, 2, 0, 14), c.cursor ? yellow : black) << "frame " << c.frame;
    EXPECT_EQ(s.At(3, 2, 0, 7), yellow);  // the bar of the A, never blinking
    EXPECT_EQ(s.At(5, 2, 0, 7), c.chars ? yellow : black) << "frame " << c.frame;
  }
  EXPECT_TRUE(TextBlinkVisible(s.text.cells, s.colours, 3, 2));
  // The blinking A must stop first, so that the cursor in the black cell is the only thing left
  // that could blink.
  s.Put(5, 2, 'A', 0x0E);
  s.Put(0, 0, ' ', 0x00);
  EXPECT_FALSE(TextBlinkVisible(s.text.cells, s.colours, 0, 0)) << "a cursor black on black";
}

TEST(FrameDump, TextFramesArePicturesWithTheirCharactersBeside) {
  TempDir dir;
  Screen s;
  s.text.Clear();
  s.text.Write("Hello \xFE");
  FrameView f;
  f.number = 12;
  f.mode = VideoMode::Text3;
  f.picture = s.text.cells;
  f.colours = DefaultColours(VideoMode::Text3);
  ASSERT_TRUE(WriteFrameFile(dir.path(), f));
  const auto png = ReadFile(dir / "frame-000012.png");
  ASSERT_GE(png.size(), 24u);
  // PNG numbers are big-endian. The width is at byte 16, after the 8-byte signature and the header
  // chunk's length and type, and the height is at byte 20, so 24 bytes are enough for both.
  auto be32 = [&](size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
  EXPECT_EQ(be32(16), 720);
  EXPECT_EQ(be32(20), 400);
  const auto txt = ReadFile(dir / "frame-000012.txt");
  // Ten bytes cover eight cells: six for "Hello ", three for the UTF-8 form of character 0xFE, and
  // the blank cell after it.
  EXPECT_EQ(std::string(txt.begin(), txt.begin() + 10), "Hello \xE2\x96\xA0 ");
}

}  // namespace
}  // namespace kobrix::testing
