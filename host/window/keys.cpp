/*
 * Sorts SDL key presses into commands for the window, codes for the show and keys whose character
 * SDL delivers separately as text. ClassifyKeyDown is a chain of tests in which the first match
 * wins, so the order of its steps decides what a key does. TextToCp437 belongs to the third group:
 * it turns UTF-8 text into one code per character.
 */
#include "host/window/keys.h"

#include <unordered_map>

#include "display/cp437.h"

namespace kobrix {
namespace {

bool IsModifierOrLock(SDL_Keycode k) {
  switch (k) {
    case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_MODE:
      return true;
    default:
      return false;
  }
}

// Keypad keys that type their character: the operators always, the digits
// and the point only with Num Lock (without it they are cursor keys).
bool KeypadTypes(SDL_Keycode k, uint16_t mod) {
  // These keycodes carry SDL's scancode bit, so the general test at the end of ClassifyKeyDown
  // would take them for keys without a character.
  switch (k) {
    case SDLK_KP_DIVIDE: case SDLK_KP_MULTIPLY: case SDLK_KP_MINUS: case SDLK_KP_PLUS:
      return true;
    case SDLK_KP_0: case SDLK_KP_1: case SDLK_KP_2: case SDLK_KP_3: case SDLK_KP_4:
    case SDLK_KP_5: case SDLK_KP_6: case SDLK_KP_7: case SDLK_KP_8: case SDLK_KP_9: case SDLK_KP_PERIOD:
      return (mod & KMOD_NUM) != 0;
    default:
      return false;
  }
}

}  // namespace

KeyDownAction ClassifyKeyDown(SDL_Keycode key, uint16_t mod) {
  using A = KeyDownAction;
  const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2;
  // Alt+Enter has to be tested before plain Enter, which would otherwise type 13 for both.
  if (enter && (mod & KMOD_ALT)) return {A::kToggleFullscreen, 0};
  if (enter) return {A::kCode, 13};
  if (key == SDLK_PAUSE) return {A::kPause, 0};
  if (key == SDLK_F1 && !(mod & (KMOD_CTRL | KMOD_ALT))) return {A::kHelp, 0};
  if (key == SDLK_F2 && !(mod & (KMOD_CTRL | KMOD_ALT))) return {A::kPacing, 0};
  // A keyboard's or a remote's media keys do as their labels say.
  switch (key) {
    case SDLK_AUDIOPLAY: return {A::kPause, 0};
    case SDLK_AUDIOSTOP: return {A::kQuit, 0};
    case SDLK_AUDIONEXT: return {A::kNextPart, 0};
    case SDLK_AUDIOPREV: return {A::kPartBack, 0};
    case SDLK_AUDIOFASTFORWARD: return {A::kSkipAhead, 0};
    case SDLK_AUDIOREWIND: return {A::kSkipBack, 0};
    case SDLK_VOLUMEUP: return {A::kVolumeUp, 0};
    case SDLK_VOLUMEDOWN: return {A::kVolumeDown, 0};
    case SDLK_MUTE: case SDLK_AUDIOMUTE: return {A::kMute, 0};
    default: break;
  }
  // With Shift or Alt held as well these chords do not apply: Ctrl+Q quits, while Ctrl+Shift+Q
  // goes on to the letters below and types 17.
  if ((mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_SHIFT))) {
    switch (key) {
      case SDLK_q: return {A::kQuit, 0};
      case SDLK_p: return {A::kPause, 0};
      case SDLK_m: return {A::kMute, 0};
      case SDLK_t: return {A::kShowTime, 0};
      case SDLK_F5: return {A::kScreenshot, 0};
      case SDLK_UP: return {A::kVolumeUp, 0};
      case SDLK_DOWN: return {A::kVolumeDown, 0};
      case SDLK_RIGHT: return {A::kSkipAhead, 0};
      case SDLK_LEFT: return {A::kSkipBack, 0};
      case SDLK_PAGEDOWN: return {A::kNextPart, 0};
      case SDLK_PAGEUP: return {A::kPartBack, 0};
      default: break;
    }
  }
  switch (key) {
    case SDLK_ESCAPE: return {A::kCode, 27};
    case SDLK_BACKSPACE: return {A::kCode, 8};
    case SDLK_TAB: return {A::kCode, 9};
    // Delete is 127 in SDL, above the space and without the scancode bit, so the last test would
    // wait for a text event.
    case SDLK_DELETE: return {A::kCode, 0};
    default: break;
  }
  if (IsModifierOrLock(key)) return {A::kNothing, 0};
  // Ctrl with a letter types the control characters 1..26 (no text event comes for them).
  if ((mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) return {A::kCode, static_cast<uint8_t>(key - SDLK_a + 1)};
  if (KeypadTypes(key, mod)) return {A::kCharacterFollows, 0};
  // Keys named by their character type it; the others (cursor keys, F-keys,
  // Home, Insert, ...) have none.
  if (key == SDLK_UNKNOWN || (key >= ' ' && (key & SDLK_SCANCODE_MASK) == 0)) return {A::kCharacterFollows, 0};
  return {A::kCode, 0};
}

std::vector<uint8_t> TextToCp437(std::string_view utf8) {
  static const std::unordered_map<char32_t, uint8_t> from_unicode = [] {
    std::unordered_map<char32_t, uint8_t> m;
    // Counting down lets the lowest byte win where the table repeats a character.
    for (int b = 255; b >= 32; --b) m[kCp437[b]] = static_cast<uint8_t>(b);
    return m;
  }();
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    // The lead byte gives the number of bytes that follow; -1 marks a stray continuation byte
    // (0x80 to 0xBF), which gives a 0 and is stepped over alone.
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    ++i;
    // C3 A9 gives 3 << 6 | 0x29 = 0xE9. The test on i ends the loop when the text stops in the
    // middle of a sequence.
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) c = c << 6 | (static_cast<uint8_t>(utf8[i]) & 0x3F);
    if (extra < 0) {
      out.push_back(0);
      continue;
    }
    const auto it = from_unicode.find(c);
    out.push_back(it == from_unicode.end() ? 0 : it->second);
  }
  return out;
}

}  // namespace kobrix
