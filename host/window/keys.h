// How the window's keyboard events become the show's character codes, as the
// BIOS would have queued them.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kobrix {

struct KeyDownAction {
  enum Kind {
    kNothing,           // a modifier or lock key: the BIOS queues nothing
    kCode,              // queue code
    kCharacterFollows,  // the character arrives as a text event
    // The port's own keys, never the show's:
    kToggleFullscreen,  // Alt+Enter
    kQuit,              // Ctrl+Q, Stop
    kPause,             // Pause, Ctrl+P, Play/Pause
    kScreenshot,        // Ctrl+F5
    kMute,              // Ctrl+M, Mute
    kVolumeUp,          // Ctrl+Up, Volume Up
    kVolumeDown,        // Ctrl+Down, Volume Down
    kSkipAhead,         // Ctrl+Right, Fast Forward
    kSkipBack,          // Ctrl+Left, Rewind
    kNextPart,          // Ctrl+PgDn, Next Track
    kPartBack,          // Ctrl+PgUp, Previous Track
    kHelp,              // F1: the window's keys over the picture
    kShowTime,          // Ctrl+T: the show's time and part in the corner
    kPacing,            // F2: how well the frames keep their retraces, in the corner
  };
  Kind kind = kNothing;
  uint8_t code = 0;
};

KeyDownAction ClassifyKeyDown(SDL_Keycode key, uint16_t modifiers);

// The CP437 codes of typed text; a character CP437 lacks gives 0.
std::vector<uint8_t> TextToCp437(std::string_view utf8);

}  // namespace kobrix
