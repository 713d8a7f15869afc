// A click on the menu's text screen: the answer of the line clicked.
#include "host/live/tap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobrix {
namespace {

// A text screen of 25 rows with the given text from column 21 of each row.
std::vector<uint8_t> Screen(const std::vector<std::string>& rows) {
  std::vector<uint8_t> cells(80 * 25 * 2, 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      cells[2 * (80 * r + 21 + c)] = static_cast<uint8_t>(rows[r][c]);
      cells[2 * (80 * r + 21 + c) + 1] = 0x0B;
    }
  }
  return cells;
}

TEST(Tap, AClickOnAMenuLineIsItsAnswerAndNothingElsewhere) {
  const std::string sq = "\xFE";  // the square around each answer
  const std::vector<uint8_t> menu = Screen({"[ K O L - D R A V E N S ]", "", sq + "1" + sq + " Slow PeeCee",
                                            sq + "2" + sq + " Normal 1 2 " + sq + "3" + sq, "12"});
  const struct {
    int row;
    uint8_t key;
  } cases[] = {{0, 0}, {1, 0}, {2, '1'}, {3, '2'}, {4, 0}, {24, 0}, {25, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(AnswerKeyOnRow(menu, c.row), c.key) << "row " << c.row;
  EXPECT_EQ(AnswerKeyOnRow(std::vector<uint8_t>(100, 0xFE), 0), 0);  // less than a row
}

}  // namespace
}  // namespace kobrix
