// What a click or a tap on the picture means in a live run, the same in the
// window and on the page: on the menu, the answer of the line it is on; in the
// show, a key.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kobrix {

// The key a click in a graphics mode types: one with a character, as the show
// takes any key there.
inline constexpr uint8_t kTapKey = ' ';

// The answer key a menu line offers, read from the text screen's row (0-based)
// of character and attribute pairs: the digit of its first "\xFE digit \xFE";
// 0 when the row offers none. A tap on that line types the key.
uint8_t AnswerKeyOnRow(std::span<const uint8_t> text_screen, int row);
// The text of that menu line after its "\xFE digit \xFE" as UTF-8, its ends
// trimmed ("Standard VGA Mode"); empty when the row offers no answer. The
// page's answer buttons are labelled with it.
std::string AnswerTextOnRow(std::span<const uint8_t> text_screen, int row);

}  // namespace kobrix
