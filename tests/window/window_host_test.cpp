// The window host on SDL's offscreen driver: keys, the port's own keys, the
// end of the run, and the clock.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include <filesystem>
#include <fstream>

#include "display/display.h"
#include "host/window/data_notes.h"
#include "host/window/host.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

class OffscreenWindow : public ::testing::Test {
 protected:
  // SDL reads these two variables when its video part starts, so they are set before Create. If no
  // host comes back, the body is skipped but TearDown still runs, then with an empty host_.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    std::string error;
    host_ = WindowHost::Create(RunOptions{}, WindowOptions{}, error);
    if (!host_) GTEST_SKIP() << "no offscreen video: " << error;
  }
  void TearDown() override {
    // The host goes first, so that its destructor runs while SDL is still up.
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
    // One tick of sleep gives the host a turn to take the pushed events off SDL's queue; the loop
    // then drains what arrived.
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
  // '2' comes from the text event, not from its key press; Up gives 0, Return 13, ü 0x81 and
  // Escape 27. Shift and the two Alt+Enter presses leave nothing.
  EXPECT_EQ(TakeAll(), (std::vector<uint8_t>{'2', 0, 13, 0x81, 27}));
  EXPECT_EQ(TakeAll(), std::vector<uint8_t>{});
}

TEST_F(OffscreenWindow, ClosingEndsTheRunWithCodeZero) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  try {
    // The end of the run comes out of the sleep as an exception, so FAIL is reached only if the
    // sleep returns.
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
  // The first retrace may fall partway through a period, so three retraces prove just two full
  // periods.
  EXPECT_GE(host_->Now(), before + 2 * kPeriodText);
  d.SetVideoMode(0x13);
  d.Screen()[0] = 15;
  d.WaitRetraces(2);
  d.SetVesaMode();
  d.WaitRetraces(2);
  // 3 + 2 + 2 retraces make at least seven frames.
  EXPECT_GT(d.frames_shown(), 6u);
  const Ticks day = host_->TimeOfDay();
  EXPECT_GE(day, 0);
  EXPECT_LT(day, 24 * 3600 * kTicksPerSecond);
}

// The start-up note names each file the show cannot read whole, and only those.
TEST(DataFileCheck, NamesEachFileMissingEmptyOrNoFile) {
  testing::TempDir dir;
  for (int n = 1; n <= 9; ++n) testing::WriteFile(dir / ("KOBRIX0" + std::to_string(n) + ".RVX"), {1, 2, 3});
  EXPECT_TRUE(DataFileProblems(dir.path()).empty());
  std::filesystem::remove(dir / "KOBRIX01.RVX");
  testing::WriteFile(dir / "KOBRIX04.RVX", {});
  std::filesystem::remove(dir / "KOBRIX09.RVX");
  std::filesystem::create_directory(dir / "KOBRIX09.RVX");
  std::vector<std::string> said;
  for (const DataFileProblem& p : DataFileProblems(dir.path())) said.push_back(p.file + " " + p.what);
  EXPECT_EQ(said, (std::vector<std::string>{"KOBRIX01.RVX is missing", "KOBRIX04.RVX is empty",
                                            "KOBRIX09.RVX is not a regular file (a directory)"}));
}

// A game controller plugged in while the window is open (SDL's virtual one):
// its face buttons answer the menu, Start is Enter, any other button a key,
// and Back pauses until it is pressed again.
class VirtualGamepad : public OffscreenWindow {
 protected:
  void SetUp() override {
    OffscreenWindow::SetUp();
    if (IsSkipped()) return;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "kobrix test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    pad_ = SDL_JoystickOpen(index);
    ASSERT_NE(pad_, nullptr) << SDL_GetError();
    host_->SleepUntil(host_->Now() + 1);  // the window takes it
  }
  void TearDown() override {
    if (pad_) SDL_JoystickClose(pad_);
    OffscreenWindow::TearDown();
  }
  static void Set(SDL_Joystick* pad, SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
  }
  // A press and a release, each seen by a wait of the window.
  void Press(SDL_GameControllerButton button) {
    Set(pad_, button, true);
    host_->SleepUntil(host_->Now() + 1);
    Set(pad_, button, false);
    host_->SleepUntil(host_->Now() + 1);
  }
  // A timer's: Back released if it is down, else pressed.
  static Uint32 ToggleBack(Uint32, void* param) {
    auto* self = static_cast<VirtualGamepad*>(param);
    Set(self->pad_, SDL_CONTROLLER_BUTTON_BACK, !self->back_down_);
    self->back_down_ = !self->back_down_;
    return 0;
  }
  SDL_Joystick* pad_ = nullptr;
  std::atomic<bool> back_down_ = false;
};

TEST_F(VirtualGamepad, AnswersTheMenuAndPauses) {
  for (const auto button : {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_A,
                            SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_Y}) {
    Press(button);
  }
  EXPECT_EQ(TakeAll(), (std::vector<uint8_t>{'2', '2', '1', '3', 13, ' '}));
  // Back pauses: the wait stands until Back comes again, released and pressed by timers.
  Set(pad_, SDL_CONTROLLER_BUTTON_BACK, true);
  back_down_ = true;
  const SDL_TimerID up = SDL_AddTimer(300, ToggleBack, this);
  const SDL_TimerID down = SDL_AddTimer(500, ToggleBack, this);
  const auto before = std::chrono::steady_clock::now();
  host_->SleepUntil(host_->Now() + 1);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(450));
  SDL_RemoveTimer(up);
  SDL_RemoveTimer(down);
  Set(pad_, SDL_CONTROLLER_BUTTON_BACK, false);
  host_->SleepUntil(host_->Now() + 1);
  // The shoulder buttons and the D-pad jump; before the menu there is nowhere to go.
  Press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  EXPECT_EQ(TakeAll(), std::vector<uint8_t>{});
}

// A gamecontrollerdb.txt in the settings folder adds its mappings to SDL's
// own. (SDL maps its virtual controllers itself, so the test asks SDL.)
TEST(GamepadMappings, TheSettingsFoldersDatabaseIsRead) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  testing::TempDir config;
  const char* guid = "030000006b6f627269782070616400ff";
  std::filesystem::create_directories(config / "kobrix");
  std::ofstream(config / "kobrix" / "gamecontrollerdb.txt")
      << "# mine\n" << guid << ",kobrix couch pad,a:b1,b:b0,x:b2,start:b6,back:b4,platform:Linux,\n";
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  std::string error;
  auto host = WindowHost::Create(RunOptions{}, WindowOptions{}, error);
  unsetenv("XDG_CONFIG_HOME");
  if (!host) GTEST_SKIP() << "no offscreen video: " << error;
  char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
  ASSERT_NE(mapping, nullptr);
  EXPECT_NE(std::string(mapping).find("kobrix couch pad,a:b1,b:b0"), std::string::npos) << mapping;
  SDL_free(mapping);
  host.reset();
  SDL_Quit();
}

}  // namespace
}  // namespace kobrix
