// The window host on SDL's offscreen driver: keys, the port's own keys, the
// end of the run, and the clock.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/display.h"
#include "host/window/host.h"

namespace kobrix {
namespace {

class OffscreenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    std::string error;
    host_ = WindowHost::Create(RunOptions{}, WindowOptions{}, error);
    if (!host_) GTEST_SKIP() << "no offscreen video: " << error;
  }
  void TearDown() override {
    host_.reset();
    SDL_Quit();
  }

  static void PushKey(SDL_Keycode key, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  std::vector<uint8_t> TakeAll() {
    host_->SleepUntil(host_->Now() + 1);
    std::vector<uint8_t> keys;
    while (auto k = host_->TakeArrivedKey()) keys.push_back(*k);
    return keys;
  }

  std::unique_ptr<WindowHost> host_;
};

TEST_F(OffscreenWindow, KeysArriveInTheOrderTypedWithoutThePortsOwn) {
  PushKey(SDLK_2);
  PushText("2");
  PushKey(SDLK_UP);
  PushKey(SDLK_RETURN, KMOD_LALT);  // fullscreen on
  PushKey(SDLK_RETURN);
  PushKey(SDLK_LSHIFT);
  PushText("\xC3\xBC");  // ü
  PushKey(SDLK_KP_ENTER, KMOD_RALT);  // fullscreen off
  PushKey(SDLK_ESCAPE);
  EXPECT_EQ(TakeAll(), (std::vector<uint8_t>{'2', 0, 13, 0x81, 27}));
  EXPECT_EQ(TakeAll(), std::vector<uint8_t>{});
}

TEST_F(OffscreenWindow, ClosingEndsTheRunWithCodeZero) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  try {
    host_->SleepUntil(host_->Now() + 1);
    FAIL() << "no end of the run";
  } catch (const ProgramExit& x) {
    EXPECT_EQ(x.code, 0);
    EXPECT_EQ(x.stderr_text, "kobrix: window closed");
  }
}

// A quit stands for the rest of the run: the show swallows one in its last
// screen's hold, and every wait after it ends the run again, so a loop's
// rounds stop there.
TEST_F(OffscreenWindow, AQuitEndsEveryWaitAfterIt) {
  PushKey(SDLK_q, KMOD_LCTRL);
  for (int wait = 0; wait < 2; ++wait) {
    try {
      host_->SleepUntil(host_->Now() + 1);
      FAIL() << "no end of the run at wait " << wait;
    } catch (const ProgramExit& x) {
      EXPECT_EQ(x.code, 0);
      EXPECT_EQ(x.stderr_text, "kobrix: quit (Ctrl+Q)");
    }
    EXPECT_TRUE(host_->ending());
  }
}

TEST_F(OffscreenWindow, RunsTheShowsClockAndShowsEveryMode) {
  Display d(*host_);
  const Ticks before = host_->Now();
  d.WaitRetraces(3);  // three text-mode frames, presented
  EXPECT_GE(host_->Now(), before + 2 * kPeriodText);
  d.SetVideoMode(0x13);
  d.Screen()[0] = 15;
  d.WaitRetraces(2);
  d.SetVesaMode();
  d.WaitRetraces(2);
  EXPECT_GT(d.frames_shown(), 6u);
  const Ticks day = host_->TimeOfDay();
  EXPECT_GE(day, 0);
  EXPECT_LT(day, 24 * 3600 * kTicksPerSecond);
}

}  // namespace
}  // namespace kobrix
