// A gamepad in the window, through SDL's game controller support: the
// menu's answers on the face buttons, Start as Enter, Back as pause, the
// shoulder buttons as part jumps, the D-pad's left and right as 10 s jumps,
// any other button a key. Controllers plugged in while the window is open
// are taken; a gamecontrollerdb.txt in the settings folder adds mappings.
#pragma once

#include <SDL2/SDL_gamecontroller.h>

#include <cstdint>
#include <span>
#include <vector>

namespace kobrix {

struct GamepadAction {
  enum Kind {
    kKey,  // types code
    kPause,
    kNextPart,
    kPartBack,
    kSkipAhead,
    kSkipBack,
  };
  Kind kind = kKey;
  uint8_t code = 0;
};

// What a button does.
GamepadAction ClassifyButton(SDL_GameControllerButton button);

// The buttons as a help text shows them, one line each: "A, B, X   the menu's 1, 2, 3".
std::span<const char* const> GamepadHelp();

// The controllers open in the window. Without SDL's game controller support
// there are none, and nothing is said.
class Gamepads {
 public:
  Gamepads();
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // SDL_CONTROLLERDEVICEADDED and SDL_CONTROLLERDEVICEREMOVED.
  void Added(int device_index);
  void Removed(SDL_JoystickID id);

 private:
  bool initialised_ = false;
  std::vector<SDL_GameController*> open_;
};

}  // namespace kobrix
