/*
 * Maps controller buttons to a few actions of the window and keeps the list of open controllers.
 * SDL's added and removed events come to HandleGamepad, which hands them to Gamepads; button
 * presses go through ClassifyButton and end as a pause toggle, a jump or a typed key. OpenGamepads
 * has to run first: until then HandleGamepad drops what it gets.
 */
#include "host/window/gamepad.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "display/path_text.h"
#include "host/platform/system.h"
#include "host/window/host.h"

namespace kobrix {

GamepadAction ClassifyButton(SDL_GameControllerButton button) {
  using G = GamepadAction;
  switch (button) {
    // The menu's questions take 1 to 3; the report and the closing any key.
    case SDL_CONTROLLER_BUTTON_A: return {G::kKey, '1'};
    case SDL_CONTROLLER_BUTTON_B: return {G::kKey, '2'};
    case SDL_CONTROLLER_BUTTON_X: return {G::kKey, '3'};
    case SDL_CONTROLLER_BUTTON_START: return {G::kKey, 13};
    case SDL_CONTROLLER_BUTTON_BACK: return {G::kPause, 0};
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return {G::kPartBack, 0};
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return {G::kNextPart, 0};
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return {G::kSkipBack, 0};
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return {G::kSkipAhead, 0};
    // Y, the stick clicks and up and down on the D-pad land here and type a space.
    default: return {G::kKey, ' '};
  }
}

std::span<const char* const> GamepadHelp() {
  static constexpr const char* kLines[] = {
      "A, B, X     the menu's answers 1, 2, 3",
      "Start       Enter",
      "Back        pause, and on again",
      "LB, RB      back to this part's start, next part",
      "D-pad < >   10 seconds back, ahead",
      "any other   a key (ends a caption)",
  };
  // kLines is static, so the span stays valid after the return.
  return kLines;
}

Gamepads::Gamepads() {
  // The pad on the couch drives the show on the screen, whichever window the
  // desktop gives the keyboard to.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  initialised_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!initialised_) return;
  // The user's own mappings, for a controller SDL does not know.
  if (const std::filesystem::path dir = platform::UserConfigDir(); !dir.empty()) {
    // A missing file is passed over in silence; one that SDL cannot read gives a line on stderr.
    const std::filesystem::path db = dir / "gamecontrollerdb.txt";
    std::error_code ec;
    if (std::filesystem::is_regular_file(db, ec) && SDL_GameControllerAddMappingsFromFile(db.string().c_str()) < 0) {
      std::fprintf(stderr, "kobrix: %s: %s\n", PathText(db).c_str(), SDL_GetError());
    }
  }
  // Those plugged in already arrive as SDL_CONTROLLERDEVICEADDED, as new ones do.
}

Gamepads::~Gamepads() {
  // The controllers are closed while the subsystem still runs; after SDL_QuitSubSystem their
  // pointers may no longer be valid.
  for (SDL_GameController* c : open_) SDL_GameControllerClose(c);
  if (initialised_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::Added(int device_index) {
  if (!initialised_) return;
  // The index only says where the device stands in SDL's present list; the instance id stays with
  // it while it is plugged in, so it tells whether the device is open already.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  for (SDL_GameController* c : open_) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return;
  }
  if (SDL_GameController* c = SDL_GameControllerOpen(device_index)) open_.push_back(c);
}

void Gamepads::Removed(SDL_JoystickID id) {
  std::erase_if(open_, [&](SDL_GameController* c) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != id) return false;
    SDL_GameControllerClose(c);
    return true;
  });
}

void WindowHost::OpenGamepads() { gamepads_ = std::make_unique<Gamepads>(); }

void WindowHost::HandleGamepad(const SDL_Event& e) {
  if (!gamepads_) return;
  // In an added event which is a device index, in a removed one an instance id; the two must not
  // be mixed up.
  if (e.type == SDL_CONTROLLERDEVICEADDED) return gamepads_->Added(e.cdevice.which);
  if (e.type == SDL_CONTROLLERDEVICEREMOVED) return gamepads_->Removed(e.cdevice.which);
  if (e.type != SDL_CONTROLLERBUTTONDOWN) return;
  using G = GamepadAction;
  const GamepadAction a = ClassifyButton(static_cast<SDL_GameControllerButton>(e.cbutton.button));
  switch (a.kind) {
    case G::kPause:
      paused_ = !paused_;
      return;
    case G::kNextPart:
      return AskJump(JumpKind::kNextPart);
    case G::kPartBack:
      return AskJump(JumpKind::kPartBack);
    case G::kSkipAhead:
      return AskJump(JumpKind::kSkipAhead);
    case G::kSkipBack:
      return AskJump(JumpKind::kSkipBack);
    case G::kKey:
      break;
  }
  // As a key on the keyboard: one that ends a pause is gone with it.
  if (paused_) {
    // The press is used up: A during a pause only resumes, and a second A types 1.
    paused_ = false;
    return;
  }
  ScheduleTypedKey(a.code);
}

}  // namespace kobrix
