// How the page's keyboard events become the show's character codes, by the
// same rules as the window: Enter, Esc, Backspace and Tab their controls,
// Ctrl with a letter 1..26, a typed character its CP437 code (0 when CP437
// lacks it), keys without a character (cursor keys, F-keys, Delete) 0,
// modifiers nothing. The window's own keys are the page's too, where a browser
// lets a page have them: Alt+Enter fullscreen, Ctrl+Q quit, Pause or Ctrl+P
// pause, Ctrl+F5 a screenshot, Ctrl+M mute, Ctrl+Up/Down the volume, and the
// jumps Ctrl+Right/Left (10 s) and Ctrl+PgDn/PgUp (between parts), and F2
// the pacing readout.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kobrix {

struct WebKeyAction {
  // The numbers are what kobrix_web_key tells the page: page/input.js's kKey
  // table has the same numbers, and the two change together.
  enum Kind {
    kNothing = 0,  // the browser's
    kCode = 1,     // queue code
    kToggleFullscreen = 2,
    kQuit = 3,
    kPause = 4,
    kScreenshot = 5,
    kMute = 6,
    kVolumeUp = 7,
    kVolumeDown = 8,
    kSkipAhead = 9,   // Ctrl+Right: 10 s ahead
    kSkipBack = 10,   // Ctrl+Left
    kNextPart = 11,   // Ctrl+PgDn
    kPartBack = 12,   // Ctrl+PgUp
    kPacing = 13,     // F2: the pacing readout (page/pacing.js)
  };
  Kind kind = kNothing;
  uint8_t code = 0;
};

// key is KeyboardEvent.key: a typed character (after Shift and the layout)
// or a key name such as "Enter" or "ArrowUp".
WebKeyAction ClassifyWebKey(std::string_view key, bool ctrl, bool alt, bool shift);

}  // namespace kobrix
