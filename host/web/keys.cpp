/*
 * Sorts one key press into a command for the host, a character code for the show, or nothing.
 * Named keys and chords are tested in order and the first match wins; what is left is decoded from
 * UTF-8 and looked up in CP437. Only the lookup table, built on first use, outlives a call.
 */
#include "host/web/keys.h"

#include <array>
#include <unordered_map>

#include "display/cp437.h"

namespace kobrix {
namespace {

// The names of keys that type nothing and queue nothing in the BIOS.
bool IsModifierOrLock(std::string_view key) {
  static constexpr std::array<std::string_view, 13> kNames = {"Shift",      "Control", "Alt",   "AltGraph", "Meta",
                                                              "OS",         "Super",   "Hyper", "CapsLock", "NumLock",
                                                              "ScrollLock", "Fn",      "Dead"};
  for (auto n : kNames) {
    if (key == n) return true;
  }
  return false;
}

// One code point of UTF-8, or nothing when key is not exactly one character.
std::optional<char32_t> SingleCharacter(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto lead = static_cast<uint8_t>(s[0]);
  // A continuation byte (0x80 to 0xBF) in front gives 0 and is refused. "F5" gives 1 against a
  // size of 2, so key names drop out here too.
  const size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (len == 0 || s.size() != len) return std::nullopt;
  char32_t c = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
  // For C3 A9 the lead leaves 3, and 3 << 6 | 0x29 is 0xE9.
  for (size_t i = 1; i < len; ++i) c = c << 6 | (static_cast<uint8_t>(s[i]) & 0x3F);
  return c;
}

uint8_t Cp437Code(char32_t c) {
  static const std::unordered_map<char32_t, uint8_t> from_unicode = [] {
    std::unordered_map<char32_t, uint8_t> m;
    // Counting down lets the lowest code win if a character appears twice; starting at 32 keeps 0
    // free to mean not found.
    for (int b = 255; b >= 32; --b) m[kCp437[b]] = static_cast<uint8_t>(b);
    return m;
  }();
  const auto it = from_unicode.find(c);
  return it == from_unicode.end() ? 0 : it->second;
}

}  // namespace

WebKeyAction ClassifyWebKey(std::string_view key, bool ctrl, bool alt, bool shift) {
  using A = WebKeyAction;
  if (key == "Enter") return alt ? A{A::kToggleFullscreen, 0} : A{A::kCode, 13};
  if (key == "Pause") return {A::kPause, 0};
  if (key == "F2" && !ctrl && !alt) return {A::kPacing, 0};
  // With Shift or Alt also held these fall through: Ctrl+Shift+Q queues 17 instead of quitting.
  if (ctrl && !alt && !shift) {
    if (key == "q" || key == "Q") return {A::kQuit, 0};
    if (key == "p" || key == "P") return {A::kPause, 0};
    if (key == "m" || key == "M") return {A::kMute, 0};
    if (key == "F5") return {A::kScreenshot, 0};
    if (key == "ArrowUp") return {A::kVolumeUp, 0};
    if (key == "ArrowDown") return {A::kVolumeDown, 0};
    if (key == "ArrowRight") return {A::kSkipAhead, 0};
    if (key == "ArrowLeft") return {A::kSkipBack, 0};
    if (key == "PageDown") return {A::kNextPart, 0};
    if (key == "PageUp") return {A::kPartBack, 0};
  }
  if (key == "Escape") return {A::kCode, 27};
  if (key == "Backspace") return {A::kCode, 8};
  if (key == "Tab") return {A::kCode, 9};
  if (key == "Delete") return {A::kCode, 0};
  // Must precede the decoding below, or "Shift" would queue a 0 like any named key.
  if (IsModifierOrLock(key) || key.empty() || key == "Unidentified") return {A::kNothing, 0};
  const std::optional<char32_t> c = SingleCharacter(key);
  if (!c) return {A::kCode, 0};  // a named key without a character
  if (ctrl && ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))) {
    // Setting bit 0x20 folds case, so both C and c give 3.
    return {A::kCode, static_cast<uint8_t>((*c | 0x20) - 'a' + 1)};
  }
  return {A::kCode, Cp437Code(*c)};
}

}  // namespace kobrix
