// How the page's keyboard events become the show's character codes, by the
// same rules as the window: Enter, Esc, Backspace and Tab their controls,
// Ctrl with a letter 1..26, a typed character its CP437 code (0 when CP437
// lacks it), keys without a character (cursor keys, F-keys, Delete) 0,
// modifiers nothing. Alt+Enter toggles fullscreen and is never the show's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kobrix {

struct WebKeyAction {
  enum Kind { kNothing, kCode, kToggleFullscreen };
  Kind kind = kNothing;
  uint8_t code = 0;
};

// key is KeyboardEvent.key: a typed character (after Shift and the layout)
// or a key name such as "Enter" or "ArrowUp".
WebKeyAction ClassifyWebKey(std::string_view key, bool ctrl, bool alt);

}  // namespace kobrix
