// The party's options in the real program, in a window on a virtual X
// display: the show in a loop, a playlist, the settings file, media keys and
// the desktop's media controls.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "tests/testing.h"
#include "tests/window/fake_screen_saver.h"
#include "tests/window/window_testing.h"
#include "tests/window/x11_probe.h"
#include "tools/data/demo/data_set.h"

namespace kobrix::testing {
namespace {

using namespace std::chrono_literals;

std::string Text(const std::filesystem::path& file) {
  const auto b = ReadFile(file);
  return std::string(b.begin(), b.end());
}

// A trace cut into its rounds: each "0 round N" line begins one.
std::vector<std::string> Rounds(const std::string& trace) {
  std::vector<std::string> rounds;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("0 round ")) {
      rounds.emplace_back();
      continue;
    }
    if (!rounds.empty()) rounds.back() += line + "\n";
  }
  return rounds;
}

// The frame lines of a trace, by frame number.
std::map<uint64_t, std::string> FrameLines(const std::string& trace) {
  std::map<uint64_t, std::string> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.compare(space + 1, 6, "frame ") != 0) continue;
    out[std::stoull(line.substr(space + 7))] = line;
  }
  return out;
}

// Every frame line of a headless run is in the window's round as it is
// (time, number, checksums); the window holds its last screen a moment
// longer, so it may have more after them.
void ExpectFramesOfHeadless(const std::string& round, const std::string& headless) {
  const auto window = FrameLines(round), expected = FrameLines(headless);
  ASSERT_GT(expected.size(), 100u);
  size_t differ = 0;
  for (const auto& [n, line] : expected) {
    const auto w = window.find(n);
    if (w == window.end() || w->second != line) {
      if (++differ <= 3) ADD_FAILURE() << "headless: " << line << "\nwindow: " << (w == window.end() ? "-" : w->second);
    }
  }
  EXPECT_EQ(differ, 0u) << "of " << expected.size() << " frames";
}

// Every frame line of the window's round (cut short: it was quit) is the
// headless run's line of that frame.
void ExpectFramesAreHeadless(const std::string& round, const std::string& headless) {
  const auto window = FrameLines(round), expected = FrameLines(headless);
  EXPECT_GT(window.size(), 100u);
  size_t differ = 0;
  for (const auto& [n, line] : window) {
    const auto h = expected.find(n);
    if (h == expected.end() || h->second != line) {
      if (++differ <= 3)
        ADD_FAILURE() << "window: " << line << "\nheadless: " << (h == expected.end() ? "-" : h->second);
    }
  }
  EXPECT_EQ(differ, 0u) << "of " << window.size() << " frames";
}

class PartyDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = KobrixBinary().string();
    for (const char* tool : {"Xvfb", "xdotool"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    xvfb_ = StartXvfb("1024x768x24", display_);
    ASSERT_TRUE(xvfb_) << "Xvfb did not start";
    std::filesystem::create_directories(dir_ / "runtime");
    // The demo set with a report of one scene: a round of some 30 s.
    std::string error;
    ASSERT_TRUE(kobrix::data::MakeDataSet(data_, error)) << error;
    const std::string one_scene = "[photo 6; box 34 at 100, 120] the big screen\nTHE BIG SCREEN WENT UP.\n";
    WriteFile(data_ / "REPORT.TXT", std::vector<uint8_t>(one_scene.begin(), one_scene.end()));
  }

  void TearDown() override {
    if (xvfb_) xvfb_->Stop();
  }

  std::vector<std::string> Env() const {
    return {"DISPLAY=" + display_, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir_ / "audio.raw").string(),
            // No settings file of the user's reaches the tests, nor the window the user's session bus.
            "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
            "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
            "LSAN_OPTIONS=suppressions=" + (SourceDir() / "tests/window/lsan.supp").string() + ":print_suppressions=0"};
  }

  std::unique_ptr<Child> Start(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {binary_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> e = Env();
    for (const std::string& var : env) {
      const std::string name = var.substr(0, var.find('=') + 1);
      std::erase_if(e, [&](const std::string& x) { return x.starts_with(name); });
      e.push_back(var);
    }
    return std::make_unique<Child>(argv, e, (dir_ / "out.txt").string(), (dir_ / "err.txt").string());
  }

  std::string Err() const { return Text(dir_ / "err.txt"); }

  // Waits until stderr has the text (or the run ends, or the time is up).
  bool WaitForErr(Child& show, const std::string& text, std::chrono::seconds longest) {
    for (const auto until = std::chrono::steady_clock::now() + longest; std::chrono::steady_clock::now() < until;) {
      if (Err().find(text) != std::string::npos) return true;
      if (show.Wait(0ms)) return Err().find(text) != std::string::npos;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::string WaitForWindow() { return WaitForWindowOn(display_); }

  void Press(const std::string& window, const std::string& key) { TypeKey(display_, window, key); }

  // Whether the pointer, moved over the window, shows nothing there.
  bool PointerHiddenOver(const std::string& window) {
    EXPECT_EQ(RunTool({"xdotool", "mousemove", "--window", window, "40", "40"}, {"DISPLAY=" + display_}), 0);
    std::this_thread::sleep_for(200ms);
    return OpaquePointerPixels(display_) == 0;
  }

  // A headless run's trace of the data with these options.
  std::string HeadlessTrace(const std::vector<std::string>& options, const std::filesystem::path& data) {
    std::vector<std::string> argv = {binary_,       "--headless", "--data",
                                     data.string(), "--trace",    (dir_ / "headless.txt").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    RunTool(argv);
    return Text(dir_ / "headless.txt");
  }

  double NextAudioRms(double seconds) const { return kobrix::testing::NextAudioRms(dir_ / "audio.raw", seconds); }

  std::string binary_;
  TempDir dir_;
  std::filesystem::path data_ = dir_ / "set";
  std::unique_ptr<Child> xvfb_;
  std::string display_;
};

// Two rounds with no key typed, each the frames of a headless run with the
// same keys and clock; without a sound device, which is said once; the
// pointer hidden over the window. Ctrl+Q ends the loop with the last
// round's code.
TEST_F(PartyDesktop, TheLoopPlaysRoundAfterRoundAsFreshRuns) {
  const std::vector<std::string> keys = {"--keys", "3,2,2", "--clock", "10:00:00"};
  const std::string headless = HeadlessTrace(keys, data_);
  std::vector<std::string> args = {
      "--loop", "--data", data_.string(), "--window", "640x480", "--trace", (dir_ / "trace.txt").string()};
  args.insert(args.end(), keys.begin(), keys.end());
  auto show = Start(args, {"SDL_AUDIODRIVER=none-such"});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_TRUE(PointerHiddenOver(window));
  ASSERT_TRUE(WaitForErr(*show, "kobrix: round 3\n", 120s)) << Err();
  Press(window, "ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  const std::string err = Err();
  EXPECT_NE(err.find("kobrix: quit (Ctrl+Q)"), std::string::npos) << err;
  const size_t said = err.find("no audio device");
  EXPECT_NE(said, std::string::npos) << err;
  EXPECT_EQ(err.find("no audio device", said + 1), std::string::npos) << err;
  const std::vector<std::string> rounds = Rounds(Text(dir_ / "trace.txt"));
  ASSERT_EQ(rounds.size(), 3u);
  for (size_t r = 0; r < 2; ++r) {
    SCOPED_TRACE("round " + std::to_string(r + 1));
    ExpectFramesOfHeadless(rounds[r], headless);
    EXPECT_TRUE(rounds[r].ends_with(" exit 0\n")) << rounds[r].substr(rounds[r].size() - 200);
  }
  // Each round printed its credit line, as each run does.
  const std::string out = Text(dir_ / "out.txt");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

// A playlist of a set with its own report and answers and the demo set with
// the built-in report and the command line's answers: each in turn, each
// round the frames of a headless run of that set.
TEST_F(PartyDesktop, APlaylistPlaysEachSetInTurn) {
  const std::filesystem::path demo = dir_ / "demo";
  std::string error;
  ASSERT_TRUE(kobrix::data::MakeDataSet(demo, error)) << error;
  const std::string list = "set 3,2,2\ndemo\n";
  WriteFile(dir_ / "list.txt", std::vector<uint8_t>(list.begin(), list.end()));
  const std::string first = HeadlessTrace({"--keys", "3,2,2", "--clock", "10:00:00"}, data_);
  const std::string second = HeadlessTrace({"--keys", "2,2,1", "--clock", "10:00:00"}, demo);
  auto show = Start({"--playlist", (dir_ / "list.txt").string(), "--keys", "2,2,1", "--clock", "10:00:00", "--window",
                     "640x480", "--trace", (dir_ / "trace.txt").string()});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(XWindowSize(display_, std::stoul(window)), std::make_pair(640, 480));
  ASSERT_TRUE(WaitForErr(*show, "kobrix: round 2: line 2, " + demo.string(), 90s)) << Err();
  std::this_thread::sleep_for(6s);  // into the opening
  Press(window, "ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  EXPECT_NE(Err().find("kobrix: round 1: line 1, " + data_.string()), std::string::npos) << Err();
  const std::string trace = Text(dir_ / "trace.txt");
  EXPECT_TRUE(trace.starts_with("0 round 1 " + data_.string() + "\n")) << trace.substr(0, 100);
  EXPECT_NE(trace.find("\n0 round 2 " + demo.string() + "\n"), std::string::npos);
  const std::vector<std::string> rounds = Rounds(trace);
  ASSERT_EQ(rounds.size(), 2u);
  ExpectFramesOfHeadless(rounds[0], first);
  ExpectFramesAreHeadless(rounds[1], second);
}

// The settings file: its window size makes the window, the command line's
// wins over it, and a bad line ends the run with 2 before a window opens.
TEST_F(PartyDesktop, TheSettingsFileSetsTheWindow) {
  const auto settings = [&](const std::string& text) {
    std::filesystem::create_directories(dir_ / "config" / "kobrix");
    WriteFile(dir_ / "config" / "kobrix" / "kobrix.conf", std::vector<uint8_t>(text.begin(), text.end()));
  };
  // 640x480 is the default on this desktop: the file asks for another size.
  settings("# the living room\nwindow = 720x540\nvolume = 30\n");
  for (const auto& [extra, size] : std::vector<std::pair<std::vector<std::string>, std::pair<int, int>>>{
           {{}, {720, 540}}, {{"--window", "800x600"}, {800, 600}}, {{"--no-config"}, {640, 480}}}) {
    std::vector<std::string> args = {"--data", data_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto show = Start(args);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << Err();
    const auto shown = XWindowSize(display_, std::stoul(window));
    EXPECT_EQ(shown, size);
    Press(window, "ctrl+q");
    EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  }
  settings("window = 640x480\n\nwindow size = 800x600\n");
  auto show = Start({"--data", data_.string()});
  EXPECT_EQ(show->Wait(10s), std::optional<int>(2));
  EXPECT_EQ(Err(), "kobrix: " + (dir_ / "config" / "kobrix" / "kobrix.conf").string() +
                       ":3: want 'option = value' with an option's name, not 'window size = 800x600'\n");
  settings("loop = yes\nspeed = 2\nvideo = vga\nmood = 1\ndump = frames\n");
  show = Start({"--data", data_.string()});
  EXPECT_EQ(show->Wait(10s), std::optional<int>(2));
  EXPECT_NE(Err().find("kobrix.conf:5: option 'dump' is not used by a run in the window"), std::string::npos) << Err();
}

// A keyboard's or a remote's media keys act as their labels say: the next
// and the previous track are part jumps, play/pause pauses, the volume keys
// change the music's loudness, stop ends the run.
TEST_F(PartyDesktop, MediaKeysActAsTheirLabelsSay) {
  auto show = Start(
      {"--data", data_.string(), "--keys", "3,2,2", "--window", "640x480", "--trace", (dir_ / "trace.txt").string()});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  std::this_thread::sleep_for(1s);  // in the opening, with music
  Press(window, "XF86AudioNext");
  EXPECT_TRUE(WaitForErr(*show, "kobrix: at 0:04.251, Scene 1: THE BIG SCREEN WENT UP\n", 10s)) << Err();
  Press(window, "XF86AudioPlay");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(NextAudioRms(0.5), 0);
  Press(window, "XF86AudioPlay");
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(NextAudioRms(0.5), 100);
  Press(window, "XF86AudioLowerVolume");
  EXPECT_TRUE(WaitForErr(*show, "kobrix: volume 90%\n", 5s)) << Err();
  Press(window, "XF86AudioMute");
  EXPECT_TRUE(WaitForErr(*show, "kobrix: muted\n", 5s)) << Err();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(NextAudioRms(0.5), 0);
  Press(window, "XF86AudioPrev");
  EXPECT_TRUE(WaitForErr(*show, "kobrix: at 0:0", 10s)) << Err();
  Press(window, "XF86AudioStop");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  EXPECT_NE(Err().find("kobrix: stopped (the Stop key)"), std::string::npos) << Err();
  // Neither is a key of the show's.
  EXPECT_EQ(Text(dir_ / "trace.txt").find(" key 0\n"), std::string::npos);
}

// A session bus of the test's own, with the window on it.
class MediaControls : public PartyDesktop {
 protected:
  void SetUp() override {
    PartyDesktop::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"dbus-daemon", "dbus-send"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    bus_ = StartServer({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, address_);
    ASSERT_TRUE(bus_) << "dbus-daemon did not start";
  }
  void TearDown() override {
    if (bus_) bus_->Stop();
    PartyDesktop::TearDown();
  }

  // dbus-send to the window's player; its printed reply.
  std::string Send(const std::vector<std::string>& call) {
    std::vector<std::string> argv = {"dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.kobrix",
                                     "/org/mpris/MediaPlayer2"};
    argv.insert(argv.end(), call.begin(), call.end());
    Child c(argv, {"DBUS_SESSION_BUS_ADDRESS=" + address_}, (dir_ / "reply.txt").string());
    EXPECT_EQ(c.Wait(10s), std::optional<int>(0)) << call[0];
    return Text(dir_ / "reply.txt");
  }
  std::string Property(const std::string& name) {
    return Send({"org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player", "string:" + name});
  }

  std::unique_ptr<Child> bus_;
  std::string address_;
};

// With a session bus the window is a player of the desktop's (MPRIS): its
// part is the track's title, PlayPause pauses and goes on, Next jumps a
// part, Stop ends the run.
TEST_F(MediaControls, TheDesktopsMediaControlsDriveTheWindow) {
  auto show = Start({"--data", data_.string(), "--keys", "3,2,2", "--window", "640x480"},
                    {"DBUS_SESSION_BUS_ADDRESS=" + address_});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  std::this_thread::sleep_for(1s);  // in the opening
  EXPECT_NE(Property("Metadata").find("string \"Opening\""), std::string::npos);
  EXPECT_NE(Property("PlaybackStatus").find("\"Playing\""), std::string::npos);
  Send({"org.mpris.MediaPlayer2.Player.Next"});
  EXPECT_TRUE(WaitForErr(*show, "kobrix: at 0:04.251, Scene 1: THE BIG SCREEN WENT UP\n", 10s)) << Err();
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(Property("Metadata").find("string \"Scene 1: THE BIG SCREEN WENT UP\""), std::string::npos);
  Send({"org.mpris.MediaPlayer2.Player.PlayPause"});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(NextAudioRms(0.5), 0);
  EXPECT_NE(Property("PlaybackStatus").find("\"Paused\""), std::string::npos);
  Send({"org.mpris.MediaPlayer2.Player.PlayPause"});
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(NextAudioRms(0.5), 100);
  Send({"org.mpris.MediaPlayer2.Player.Stop"});
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  EXPECT_NE(Err().find("kobrix: stopped (the desktop's media controls)"), std::string::npos) << Err();
}

// A loop holds the desktop's screen saver off while it plays and lets it
// come while the show is paused.
TEST_F(MediaControls, TheLoopHoldsTheScreenSaverOffWhileItPlays) {
  FakeScreenSaver saver(address_);
  ASSERT_TRUE(saver.started());
  auto show = Start({"--loop", "--data", data_.string(), "--keys", "3,2,2", "--window", "640x480"},
                    {"DBUS_SESSION_BUS_ADDRESS=" + address_});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  const auto calls_become = [&](const std::vector<std::string>& calls) {
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      if (saver.Calls() == calls) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  EXPECT_TRUE(calls_become({"Inhibit"}));
  Press(window, "Pause");
  EXPECT_TRUE(calls_become({"Inhibit", "UnInhibit"}));
  Press(window, "Pause");
  EXPECT_TRUE(calls_become({"Inhibit", "UnInhibit", "Inhibit"}));
  const auto calls = saver.Calls();
  EXPECT_EQ(calls.size(), 3u) << calls.size();
  Press(window, "ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
}

// Without a session bus nothing is said about it.
TEST_F(PartyDesktop, WithoutASessionBusTheWindowSaysNothingOfIt) {
  std::filesystem::create_directories(dir_ / "runtime");
  auto show = Start({"--data", data_.string(), "--window", "640x480"},
                    {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string()});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  Press(window, "ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  std::istringstream lines(Err());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("CRITICAL: ")) continue;  // SDL's disk audio says where it writes
    EXPECT_EQ(line.rfind("kobrix: ", 0), 0u) << line;
    EXPECT_EQ(line.find("bus"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kobrix::testing
