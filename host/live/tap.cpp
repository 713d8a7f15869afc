/*
 * Looks along one row of an 80-column text screen, two bytes a cell with the character first, for
 * a digit between two squares. The key and its label both come from the same column search, so
 * they belong to the same answer.
 */
#include "host/live/tap.h"

#include <cstddef>

#include "display/cp437.h"

namespace kobrix {
namespace {

constexpr int kColumns = 80;

// The column of the row's first "\xFE digit \xFE", or -1.
int AnswerColumn(std::span<const uint8_t> text_screen, int row) {
  constexpr uint8_t kSquare = 254;
  // Row 24 needs 25 * 80 * 2 = 4000 bytes; a shorter or empty screen gives -1 instead of a read
  // past its end.
  if (row < 0 || static_cast<size_t>(row + 1) * kColumns * 2 > text_screen.size()) return -1;
  const uint8_t* cells = text_screen.data() + static_cast<size_t>(row) * kColumns * 2;
  for (int c = 0; c + 2 < kColumns; ++c) {
    const uint8_t digit = cells[2 * (c + 1)];
    if (cells[2 * c] == kSquare && cells[2 * (c + 2)] == kSquare && digit >= '0' && digit <= '9') return c;
  }
  return -1;
}

}  // namespace

uint8_t AnswerKeyOnRow(std::span<const uint8_t> text_screen, int row) {
  const int c = AnswerColumn(text_screen, row);
  return c < 0 ? 0 : text_screen[(static_cast<size_t>(row) * kColumns + c + 1) * 2];
}

std::string AnswerTextOnRow(std::span<const uint8_t> text_screen, int row) {
  const int column = AnswerColumn(text_screen, row);
  if (column < 0) return "";
  // The marker takes three cells, so the label starts after the second square.
  int from = column + 3;
  int to = kColumns;
  const uint8_t* cells = text_screen.data() + static_cast<size_t>(row) * kColumns * 2;
  while (from < to && (cells[2 * from] == ' ' || cells[2 * from] == 0)) ++from;
  while (to > from && (cells[2 * (to - 1)] == ' ' || cells[2 * (to - 1)] == 0)) --to;
  std::string text;
  for (int c = from; c < to; ++c) AppendCp437AsUtf8(text, cells[2 * c]);
  return text;
}

}  // namespace kobrix
