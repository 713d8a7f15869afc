/*
 * Writes characters at a cursor that the methods keep inside the 80x25 grid, so Write can index
 * cells without a check. GotoColumnRow ignores a position outside, and EndLine scrolls rather than
 * leave the last row.
 */
#include "display/text_console.h"

#include <algorithm>
#include <cstring>

namespace kobrix {

void TextConsole::Clear() {
  ++changes;
  for (int i = 0; i < kTextBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  cursor_col = 0;
  cursor_row = 0;
}

void TextConsole::SetTextColour(uint8_t colour) {
  // Keeps the background bits: 0x17 with colour 0x1E gives 0x10 | 0x0E = 0x1E.
  attribute = static_cast<uint8_t>((attribute & 0x70) | (colour & 0x0F));
}

void TextConsole::SetBackgroundColour(uint8_t colour) {
  attribute = static_cast<uint8_t>((attribute & 0x0F) | ((colour & 0x07) << 4));
}

void TextConsole::GotoColumnRow(int col, int row) {
  if (col < 1 || col > kTextColumns || row < 1 || row > kTextRows) return;
  cursor_col = col - 1;
  cursor_row = row - 1;
}

void TextConsole::Write(std::string_view cp437) {
  ++changes;
  for (char ch : cp437) {
    const int at = 2 * (cursor_row * kTextColumns + cursor_col);
    cells[at] = static_cast<uint8_t>(ch);
    cells[at + 1] = attribute;
    // Wraps at once, so a character in the bottom right cell already scrolls.
    if (++cursor_col == kTextColumns) EndLine();
  }
}

void TextConsole::EndLine() {
  cursor_col = 0;
  if (++cursor_row == kTextRows) {
    Scroll();
    cursor_row = kTextRows - 1;
  }
}

void TextConsole::Scroll() {
  ++changes;
  constexpr int row_bytes = 2 * kTextColumns;
  std::memmove(cells.data(), cells.data() + row_bytes, kTextBytes - row_bytes);
  for (int i = kTextBytes - row_bytes; i < kTextBytes; i += 2) {
    cells[i] = ' ';
    // The new row takes the current colours, unlike Clear's fixed 0x07.
    cells[i + 1] = attribute;
  }
}

}  // namespace kobrix
