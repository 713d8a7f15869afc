// The window's keys and picture placement.
#include <gtest/gtest.h>

#include "host/window/keys.h"
#include "host/picture/view.h"

namespace kobrix {
namespace {

// Each row gives a key with its modifiers and the action ClassifyKeyDown must choose. Code 0 is
// also what a plain arrow or Delete key carries, so the kind has to be checked as well. Ctrl with
// a letter gives the letter's place in the alphabet: C is 3, and Q with Shift added is 17.
TEST(WindowKeys, KeyPressesBecomeTheBiosCodes) {
  using A = KeyDownAction;
  const struct {
    SDL_Keycode key;
    uint16_t mod;
    // Rows with kCharacterFollows expect code 0, because the character arrives later as typed text
    // and a code here would count the press twice.
    A::Kind kind;
    uint8_t code;
  } cases[] = {
      {SDLK_1, 0, A::kCharacterFollows, 0},        {SDLK_a, KMOD_LSHIFT, A::kCharacterFollows, 0},
      {SDLK_RETURN, 0, A::kCode, 13},              {SDLK_KP_ENTER, 0, A::kCode, 13},
      {SDLK_RETURN, KMOD_LALT, A::kToggleFullscreen, 0}, {SDLK_KP_ENTER, KMOD_RALT, A::kToggleFullscreen, 0},
      {SDLK_ESCAPE, 0, A::kCode, 27},              {SDLK_BACKSPACE, 0, A::kCode, 8},
      {SDLK_TAB, 0, A::kCode, 9},                  {SDLK_UP, 0, A::kCode, 0},
      {SDLK_F3, 0, A::kCode, 0},                   {SDLK_DELETE, 0, A::kCode, 0},
      {SDLK_HOME, 0, A::kCode, 0},                 {SDLK_c, KMOD_LCTRL, A::kCode, 3},
      {SDLK_KP_8, 0, A::kCode, 0},                 {SDLK_KP_8, KMOD_NUM, A::kCharacterFollows, 0},
      {SDLK_KP_PLUS, 0, A::kCharacterFollows, 0},  {SDLK_LSHIFT, 0, A::kNothing, 0},
      {SDLK_RALT, 0, A::kNothing, 0},              {SDLK_CAPSLOCK, 0, A::kNothing, 0},
      // The port's own keys; the same keys without Ctrl (or with Shift too) stay the show's.
      {SDLK_q, KMOD_LCTRL, A::kQuit, 0},           {SDLK_q, KMOD_LCTRL | KMOD_LSHIFT, A::kCode, 17},
      {SDLK_PAUSE, 0, A::kPause, 0},               {SDLK_p, KMOD_RCTRL, A::kPause, 0},
      {SDLK_F5, KMOD_LCTRL, A::kScreenshot, 0},    {SDLK_F5, 0, A::kCode, 0},
      {SDLK_m, KMOD_LCTRL, A::kMute, 0},           {SDLK_UP, KMOD_LCTRL, A::kVolumeUp, 0},
      {SDLK_DOWN, KMOD_LCTRL, A::kVolumeDown, 0},  {SDLK_RIGHT, KMOD_LCTRL, A::kSkipAhead, 0},
      {SDLK_LEFT, KMOD_LCTRL, A::kSkipBack, 0},    {SDLK_LEFT, 0, A::kCode, 0},
      {SDLK_F1, 0, A::kHelp, 0},                   {SDLK_F1, KMOD_LSHIFT, A::kHelp, 0},
      {SDLK_F1, KMOD_LCTRL, A::kCode, 0},          {SDLK_t, KMOD_RCTRL, A::kShowTime, 0},
      {SDLK_t, 0, A::kCharacterFollows, 0},        {SDLK_F2, 0, A::kPacing, 0},
      {SDLK_F2, KMOD_LSHIFT, A::kPacing, 0},       {SDLK_F2, KMOD_LCTRL, A::kCode, 0},
      // Media keys, with a modifier or without.
      {SDLK_AUDIOPLAY, 0, A::kPause, 0},           {SDLK_AUDIOSTOP, 0, A::kQuit, 0},
      {SDLK_AUDIONEXT, 0, A::kNextPart, 0},        {SDLK_AUDIOPREV, KMOD_LSHIFT, A::kPartBack, 0},
      {SDLK_AUDIOFASTFORWARD, 0, A::kSkipAhead, 0}, {SDLK_AUDIOREWIND, 0, A::kSkipBack, 0},
      {SDLK_VOLUMEUP, 0, A::kVolumeUp, 0},         {SDLK_VOLUMEDOWN, KMOD_LCTRL, A::kVolumeDown, 0},
      {SDLK_MUTE, 0, A::kMute, 0},                 {SDLK_AUDIOMUTE, 0, A::kMute, 0},
  };
  for (const auto& c : cases) {
    const KeyDownAction a = ClassifyKeyDown(c.key, c.mod);
    EXPECT_EQ(a.kind, c.kind) << SDL_GetKeyName(c.key) << " mod " << c.mod;
    EXPECT_EQ(a.code, c.code) << SDL_GetKeyName(c.key) << " mod " << c.mod;
  }
}

TEST(WindowKeys, TypedTextBecomesCp437InOrder) {
  EXPECT_EQ(TextToCp437("1a Z~"), (std::vector<uint8_t>{'1', 'a', ' ', 'Z', '~'}));
  // These bytes spell u umlaut, sharp s, a black square and a light shade: two- and three-byte
  // sequences each become one CP437 byte.
  EXPECT_EQ(TextToCp437("\xC3\xBC\xC3\x9F\xE2\x96\xA0\xE2\x96\x91"), (std::vector<uint8_t>{0x81, 0xE1, 0xFE, 0xB0}));
  // Characters CP437 lacks, and broken UTF-8, still count as keys, without a character.
  EXPECT_EQ(TextToCp437("\xE2\x82\xAC" "a\xF0\x9F\x98\x80"), (std::vector<uint8_t>{0, 'a', 0}));
  EXPECT_EQ(TextToCp437("\x80"), (std::vector<uint8_t>{0}));
  // A three-byte sequence cut off after two bytes gives a single 0, not one for each byte.
  EXPECT_EQ(TextToCp437("\xE2\x82"), (std::vector<uint8_t>{0}));
}

TEST(WindowLayout, PictureKeepsFourThreeWithBordersAndSharpFactors) {
  // 1080 lines allow 1080 * 4 / 3 = 1440 columns; the 480 left over become two borders of 240.
  EXPECT_EQ(FitFourThree(1920, 1080), (ViewRect{240, 0, 1440, 1080}));
  EXPECT_EQ(FitFourThree(800, 800), (ViewRect{0, 100, 800, 600}));
  EXPECT_EQ(FitFourThree(640, 480), (ViewRect{0, 0, 640, 480}));
  EXPECT_EQ(FitFourThree(0, 480), (ViewRect{}));
  // Whole factors, rounded down for each axis: 1440 / 320 = 4.5 gives 4 and 1080 / 200 = 5.4 gives
  // 5.
  EXPECT_EQ(SharpFactors(320, 200, {240, 0, 1440, 1080}), std::make_pair(4, 5));
  // 640 / 720 is below 1, yet the factor must not drop to 0.
  EXPECT_EQ(SharpFactors(720, 400, {0, 0, 640, 480}), std::make_pair(1, 1));
  EXPECT_EQ(SharpFactors(640, 480, {0, 0, 1280, 960}), std::make_pair(2, 2));
  // The largest multiple of 640x480 that fits: twice here, since three times would need 1440
  // lines.
  EXPECT_EQ(DefaultWindowSize(1920, 1080), std::make_pair(1280, 960));
  EXPECT_EQ(DefaultWindowSize(1024, 768), std::make_pair(640, 480));
  EXPECT_EQ(DefaultWindowSize(3840, 2160), std::make_pair(2560, 1920));
  // Below 640x480 the exact size is left open; only the 4:3 shape, cross-multiplied to avoid
  // rounding, and the height limit are held.
  const auto [w, h] = DefaultWindowSize(600, 400);
  EXPECT_EQ(w * 3, h * 4);
  EXPECT_LE(h, 400);
}

}  // namespace
}  // namespace kobrix
