// The 80x25 colour text screen of mode 3: character/attribute cells in the
// layout of the adapter's text memory, a cursor and the current colours.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kobrix {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextBytes = kTextColumns * kTextRows * 2;

struct TextConsole {
  // Cell (col, row), both from 0: byte 2*(80*row+col) is the CP437 character,
  // the next byte the attribute (background << 4 | foreground).
  std::array<uint8_t, kTextBytes> cells{};
  int cursor_col = 0;  // 0-based
  int cursor_row = 0;
  uint8_t attribute = 0x07;  // colours for the next write; a mode set keeps them
  // Counts the writes into cells (the display's change mark).
  uint64_t changes = 0;

  // What a mode set does to the text screen: blanks in light grey, cursor home.
  void Clear();
  void SetTextColour(uint8_t colour);      // 0..15; bit 4 and up are dropped
  void SetBackgroundColour(uint8_t colour);  // 0..7
  // Column and row counted from 1, as the menu gives them.
  void GotoColumnRow(int col, int row);
  // Writes CP437 bytes at the cursor; wraps at column 80 and scrolls at row 25.
  void Write(std::string_view cp437);
  void EndLine();

  uint8_t CharAt(int col, int row) const { return cells[2 * (row * kTextColumns + col)]; }
  uint8_t AttrAt(int col, int row) const { return cells[2 * (row * kTextColumns + col) + 1]; }

 private:
  void Scroll();
};

}  // namespace kobrix
