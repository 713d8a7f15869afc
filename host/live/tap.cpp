#include "host/live/tap.h"

#include <cstddef>

namespace kobrix {

uint8_t AnswerKeyOnRow(std::span<const uint8_t> text_screen, int row) {
  constexpr int kColumns = 80;
  constexpr uint8_t kSquare = 254;
  if (row < 0 || static_cast<size_t>(row + 1) * kColumns * 2 > text_screen.size()) return 0;
  const uint8_t* cells = text_screen.data() + static_cast<size_t>(row) * kColumns * 2;
  for (int c = 0; c + 2 < kColumns; ++c) {
    const uint8_t digit = cells[2 * (c + 1)];
    if (cells[2 * c] == kSquare && cells[2 * (c + 2)] == kSquare && digit >= '0' && digit <= '9') return digit;
  }
  return 0;
}

}  // namespace kobrix
