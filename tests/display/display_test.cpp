#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "display/crc.h"
#include "display/display.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::Keys;
using testing::Rig;

TEST(RetraceClock, WaitEndsAtTheEndOfTheNextRetrace) {
  Rig r;
  Display& d = r.m.display;
  d.SetVideoMode(0x13);  // at t = 0: retrace k starts at k * P
  d.WaitRetrace();
  EXPECT_EQ(r.host.Now(), kPeriodText + kRetraceLength);
  d.WaitRetrace();
  EXPECT_EQ(r.host.Now(), 2 * kPeriodText + kRetraceLength);
  // In the middle of a retrace: only to its end.
  r.host.SleepUntil(3 * kPeriodText + 5);
  d.WaitRetrace();
  EXPECT_EQ(r.host.Now(), 3 * kPeriodText + kRetraceLength);
  // Right at the end of a retrace: the next one.
  d.WaitRetrace();
  EXPECT_EQ(r.host.Now(), 4 * kPeriodText + kRetraceLength);
}

TEST(RetraceClock, ModeSetRestartsTheGridAtTheModesRate) {
  Rig r;
  Display& d = r.m.display;
  r.host.SleepUntil(1000);
  d.SetVesaMode();
  d.WaitRetrace();
  EXPECT_EQ(r.host.Now(), 1000 + kPeriodVesa + kRetraceLength);
  d.SetVideoMode(0x13);
  const Ticks t0 = r.host.Now();
  d.WaitRetraces(3);
  EXPECT_EQ(r.host.Now(), t0 + 3 * kPeriodText + kRetraceLength);
}

TEST(RetraceClock, WaitRetracesShowsOneFramePerRetrace) {
  for (uint16_t n : {0, 1, 7, 120}) {
    Rig r;
    r.m.display.SetVideoMode(0x13);
    const uint64_t before = r.m.display.frames_shown();
    r.m.display.WaitRetraces(n);
    EXPECT_EQ(r.m.display.frames_shown() - before, n) << n;
    EXPECT_EQ(r.Events("frame").size(), n) << n;
    if (n == 0) {
      EXPECT_EQ(r.host.Now(), 0);
    }
  }
}

TEST(RetraceClock, FramesShowThePictureAndColoursOfTheirMoment) {
  Rig r;
  Display& d = r.m.display;
  d.SetVideoMode(0x13);
  d.WaitRetrace();
  d.Screen()[100] = 7;
  d.WaitRetrace();
  d.SetColour(7, 1, 2, 3);
  d.WaitRetrace();
  d.WaitRetrace();
  const auto frames = r.Events("frame");
  ASSERT_EQ(frames.size(), 4u);
  auto crcs = [](const std::string& line) { return line.substr(line.find(" 13h ") + 5); };
  EXPECT_NE(crcs(frames[0]).substr(0, 8), crcs(frames[1]).substr(0, 8));  // picture changed
  EXPECT_EQ(crcs(frames[1]).substr(9), crcs(frames[0]).substr(9));       // colours did not
  EXPECT_NE(crcs(frames[2]).substr(9), crcs(frames[1]).substr(9));
  EXPECT_EQ(crcs(frames[3]), crcs(frames[2]));
  // Frames are numbered over the run and stamped with their retrace start.
  EXPECT_EQ(frames[0], "14268 frame 0 13h " + crcs(frames[0]));
  EXPECT_EQ(frames[3].substr(frames[3].find(" frame "), 9), " frame 3 ");
}

// A traced run whose host takes no frames tells changed pictures by their
// CRCs instead of by a copy of the last one: the lines are the same, through
// a mode change, a picture drawn and undone, the same picture copied again,
// and colour changes alone.
TEST(RetraceClock, FramesToldApartByTheirCrcsGiveTheLinesOfAComparisonByContent) {
  const auto traced = [](bool check_marks) {
    Rig r;
    Display& d = r.m.display;
    d.set_check_marks(check_marks);
    d.WaitRetrace();
    d.SetVideoMode(0x13);
    for (int step = 0; step < 12; ++step) {
      uint8_t* screen = d.Screen();
      if (step % 3 == 0) screen[1000 + step] = static_cast<uint8_t>(step + 1);  // drawn
      if (step % 3 == 1) screen[1000 + step - 1] = 0;                          // undone
      if (step % 4 == 2) d.SetColour(3, static_cast<uint8_t>(step), 0, 0);     // colours alone
      if (step == 7) d.CopyPicture(Picture::Screen, Picture::Screen);
      d.WaitRetrace();
      d.WaitRetrace();  // unmarked
    }
    d.SetVideoMode(0x03);
    d.WaitRetrace();
    d.SetVideoMode(0x13);
    d.Screen()[5] = 9;
    d.WaitRetrace();
    return r.Events("frame");
  };
  const auto by_content = traced(true);
  ASSERT_EQ(by_content.size(), 27u);
  EXPECT_EQ(traced(false), by_content);
}

// A virtual-clock host that keeps what each frame handed to it said.
class FrameLog final : public Host {
 public:
  struct Shown {
    std::vector<uint8_t> picture;
    bool picture_changed, colours_changed;
  };
  Ticks Now() override { return now_; }
  void SleepUntil(Ticks t) override { now_ = std::max(now_, t); }
  void Present(const FrameView& f) override {
    shown.push_back({{f.picture.begin(), f.picture.end()}, f.picture_changed, f.colours_changed});
  }
  std::optional<uint8_t> TakeArrivedKey() override { return std::nullopt; }
  Ticks NextKeyTime() override { return kNoMoreKeys; }
  Ticks TimeOfDay() override { return now_; }
  std::vector<Shown> shown;

 private:
  Ticks now_ = 0;
};

TEST(RetraceClock, EveryWayIntoTheMemoryMarksTheFrame) {
  FrameLog host;
  Display d(host);
  d.set_check_marks(true);
  // A reference to the text console kept from before the mode set, as the menu keeps it.
  TextConsole& text = d.text();
  d.SetVideoMode(3);
  d.WaitRetrace();
  text.Write("A");
  d.WaitRetrace();
  d.WaitRetrace();
  text.EndLine();  // the cursor moves, the cells stay
  d.WaitRetrace();
  d.SetVideoMode(0x13);
  d.WaitRetrace();
  d.Screen()[5] = 1;
  d.WaitRetrace();
  d.VideoMemory()[6] = 2;
  d.WaitRetrace();
  d.Screen()[7] = 4;  // drawn and undone between two frames: the same picture
  d.Screen()[7] = 0;
  d.WaitRetrace();
  d.AllocateOffscreenBuffer();
  d.Offscreen()[8] = 5;  // not shown until copied
  d.WaitRetrace();
  d.CopyPicture(Picture::Offscreen, Picture::Screen);
  d.WaitRetrace();
  d.SetColour(0, 1, 1, 1);
  d.WaitRetrace();
  d.SetColour(0, 1, 1, 1);  // the same colour again
  d.WaitRetrace();
  d.SetVesaMode();
  d.WaitRetrace();
  d.WriteWindow(9, 3);
  d.WaitRetrace();
  struct Expect {
    bool picture_changed, colours_changed;
  };
  const Expect expect[] = {{true, true},  {true, false},  {false, false}, {false, false},  // text
                           {true, true},  {true, false},  {true, false},  {false, false},  // 13h
                           {false, false}, {true, false},                                  // offscreen, copy
                           {false, true}, {false, false},                                  // colours only
                           {true, true},  {true, false}};                                  // 101h
  ASSERT_EQ(host.shown.size(), std::size(expect));
  for (size_t i = 0; i < host.shown.size(); ++i) {
    EXPECT_EQ(host.shown[i].picture_changed, expect[i].picture_changed) << "frame " << i;
    EXPECT_EQ(host.shown[i].colours_changed, expect[i].colours_changed) << "frame " << i;
  }
  EXPECT_EQ(host.shown[1].picture[0], 'A');
  EXPECT_EQ(host.shown[6].picture[6], 2);
  EXPECT_EQ(host.shown[9].picture[8], 5);
  EXPECT_EQ(host.shown[13].picture[9], 3);
}

// The fault that once hid the menu's later questions: a write the frame
// never learnt of. The check finds it on the first frame after it, by content.
TEST(RetraceClock, TheMarkCheckFindsAWriteThroughAPointerKeptPastARetrace) {
  FrameLog host;
  Display d(host);
  d.set_check_marks(true);
  d.SetVideoMode(0x13);
  uint8_t* screen = d.Screen();
  d.WaitRetrace();
  d.WaitRetrace();
  screen[100] = 9;
  try {
    d.WaitRetrace();
    FAIL() << "no complaint about the unmarked write";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("frame 2: the picture changed without a change mark"), std::string::npos)
        << e.what();
  }
}

// The trace's sums are zlib's CRC-32, whichever library computes them: every
// short length and start alignment (the fast code's tails), and whole frames.
TEST(Crc32, GivesZlibsSums) {
  std::vector<uint8_t> bytes(kVesaVisibleBytes + 64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  auto zlib = [&](size_t from, size_t n) { return static_cast<uint32_t>(crc32_z(0, bytes.data() + from, n)); };
  for (size_t from = 0; from < 16; ++from) {
    for (size_t n = 0; n <= 300; ++n) {
      ASSERT_EQ(Crc32({bytes.data() + from, n}), zlib(from, n)) << from << " " << n;
    }
  }
  for (const size_t n : {size_t{768}, size_t{kTextBytes}, size_t{kScreenBytes}, size_t{kVesaVisibleBytes}}) {
    EXPECT_EQ(Crc32({bytes.data() + 3, n}), zlib(3, n)) << n;
  }
}

TEST(PollKey, TakesKeysInOrderAndDropsKeysWithoutCharacter) {
  Rig r(Keys("a,Up,b"));
  Display& d = r.m.display;
  d.SetVideoMode(0x13);
  EXPECT_EQ(d.PollKey(), 'a');
  EXPECT_EQ(d.PollKey(), 0);  // the cursor key, taken
  EXPECT_EQ(d.PollKey(), 'b');
  EXPECT_EQ(r.host.Now(), 0);  // a poll that takes a key takes no time
  EXPECT_EQ(d.PollKey(), 0);   // empty: passes time as WaitRetrace does
  EXPECT_EQ(r.host.Now(), kPeriodText + kRetraceLength);
  EXPECT_EQ(r.Events("key").size(), 3u);
}

TEST(PollKey, ScriptedKeysArriveAtTheirTime) {
  Rig r(Keys("x@0.1"));
  Display& d = r.m.display;
  d.SetVideoMode(0x13);
  int polls = 0;
  while (d.PollKey() == 0) ++polls;
  // 0.1 s lies just after the end of retrace 7 (7 * 7184 + 32 ticks), so
  // eight empty polls pass before the ninth takes it.
  EXPECT_EQ(polls, 8);
  EXPECT_GE(r.host.Now(), kTicksPerSecond / 10);
}

TEST(PollKey, TheQueueHoldsFifteenKeys) {
  std::string script;
  for (int i = 0; i < 20; ++i) script += std::string(i ? "," : "") + static_cast<char>('a' + i);
  Rig r(Keys(script));
  Display& d = r.m.display;
  std::string got;
  for (uint8_t c; (c = d.PollKey()) != 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, "abcdefghijklmno");
}

TEST(ReadKey, WaitsForTheNextScriptedKeyAndEndsWhenTheScriptRunsDry) {
  Rig r(Keys("q@2"));
  Display& d = r.m.display;
  EXPECT_EQ(d.ReadKey(), 'q');
  EXPECT_EQ(r.host.Now(), 2 * kTicksPerSecond);
  EXPECT_EQ(r.Events("frame").size(), static_cast<size_t>(2 * kTicksPerSecond / kPeriodText));
  try {
    d.ReadKey();
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 2);
    EXPECT_NE(e.stderr_text.find("key script"), std::string::npos);
  }
}

TEST(HoldScreen, EndsAtTheFirstKeyThatArrivesDuringItOrWhenTheTimeIsUp) {
  struct Case {
    const char* keys;
    Ticks ends_at;
  };
  // A key ends it at the retrace that takes it in.
  const Ticks after_half_second = (kTicksPerSecond / 2 / kPeriodText + 1) * kPeriodText;
  const Case cases[] = {{"", kTicksPerSecond}, {"a@0.5", after_half_second}, {"a@0,b@2", kTicksPerSecond}};
  for (const auto& c : cases) {
    Rig r(Keys(c.keys));
    Display& d = r.m.display;
    d.SetVideoMode(3);
    d.Pause(0);  // a key typed before the hold stays in the queue and does not end it
    d.HoldScreen(kTicksPerSecond);
    EXPECT_EQ(r.host.Now(), c.ends_at) << c.keys;
    EXPECT_EQ(r.Events("frame").size(), static_cast<size_t>(c.ends_at / kPeriodText)) << c.keys;
  }
}

TEST(Colours, OnlyTheLowSixBitsCount) {
  Rig r;
  Display& d = r.m.display;
  d.SetVideoMode(0x13);
  d.SetColour(5, 64, 0, 0);
  EXPECT_EQ(d.colours()[15], 0);
  d.SetColour(5, 127, 255, 65);
  EXPECT_EQ(d.colours()[15], 63);
  EXPECT_EQ(d.colours()[16], 63);
  EXPECT_EQ(d.colours()[17], 1);
  Palette p;
  p.fill(0xC1);
  d.UploadPalette(p);
  for (uint8_t c : d.colours()) ASSERT_EQ(c, 1);
}

TEST(Colours, ModeSetsLoadTheBiosDefaults) {
  Rig r;
  Display& d = r.m.display;
  d.SetVideoMode(0x13);
  auto entry = [&](int e) {
    return std::array<int, 3>{d.colours()[3 * e], d.colours()[3 * e + 1], d.colours()[3 * e + 2]};
  };
  EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(entry(6), (std::array<int, 3>{42, 21, 0}));
  EXPECT_EQ(entry(15), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(entry(16), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(entry(31), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(entry(32), (std::array<int, 3>{0, 0, 63}));
  EXPECT_EQ(entry(40), (std::array<int, 3>{63, 0, 0}));
  EXPECT_EQ(entry(104), (std::array<int, 3>{0, 0, 28}));
  EXPECT_EQ(entry(247), (std::array<int, 3>{11, 12, 16}));
  EXPECT_EQ(entry(248), (std::array<int, 3>{0, 0, 0}));
  d.SetVesaMode();
  EXPECT_EQ(entry(32), (std::array<int, 3>{0, 0, 63}));
  d.SetVideoMode(3);
  EXPECT_EQ(entry(20), (std::array<int, 3>{42, 21, 0}));  // brown, text colour 6
  EXPECT_EQ(entry(56), (std::array<int, 3>{21, 21, 21}));  // dark grey, text colour 8
  EXPECT_EQ(entry(63), (std::array<int, 3>{63, 63, 63}));
}

TEST(VideoMemory, ModeSetClearsAndTheWindowAddressesSixtyFourKilobytes) {
  Rig r;
  Display& d = r.m.display;
  d.SetVideoMode(0x13);
  std::memset(d.Screen(), 9, kScreenBytes);
  d.SetVideoMode(0x13);
  for (int i = 0; i < kScreenBytes; ++i) ASSERT_EQ(d.Screen()[i], 0);

  d.SetVesaMode();
  auto vram = d.VideoMemory();
  d.SetVesaWindow(1);
  d.WriteWindow(0, 11);
  EXPECT_EQ(vram[640 * 102 + 256], 11);  // window 1 starts at pixel (256, 102)
  d.SetVesaWindow(4);
  d.WriteWindow(45055, 12);
  EXPECT_EQ(vram[640 * 479 + 639], 12);  // the last visible pixel
  d.SetVesaWindow(5);
  d.WriteWindow(65535, 13);
  EXPECT_EQ(vram[6 * 65536 - 1], 13);
  d.SetVesaWindow(6);  // beyond the memory: dropped, nothing else touched
  d.WriteWindow(0, 14);
  EXPECT_EQ(d.ReadWindow(0), 0);
}

TEST(CopyPicture, SavesAndRestoresTheScreen) {
  Rig r;
  Display& d = r.m.display;
  d.AllocateOffscreenBuffer();
  d.SetVideoMode(0x13);
  for (int i = 0; i < kScreenBytes; ++i) d.Screen()[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> before(d.Screen(), d.Screen() + kScreenBytes);
  d.CopyPicture(Picture::Screen, Picture::Offscreen);
  std::memset(d.Screen() + 1000, 17, 5000);
  d.CopyPicture(Picture::Offscreen, Picture::Screen);
  EXPECT_EQ(std::memcmp(before.data(), d.Screen(), kScreenBytes), 0);
}

TEST(TextConsole, WritesAtTheCursorInTheCurrentColours) {
  TextConsole t;
  t.Clear();
  t.SetTextColour(9);
  t.SetBackgroundColour(1);
  t.GotoColumnRow(3, 2);
  t.Write("ab");
  EXPECT_EQ(t.CharAt(2, 1), 'a');
  EXPECT_EQ(t.AttrAt(3, 1), 0x19);
  EXPECT_EQ(t.cursor_col, 4);
  t.EndLine();
  EXPECT_EQ(t.cursor_col, 0);
  EXPECT_EQ(t.cursor_row, 2);
  t.GotoColumnRow(80, 25);
  t.Write("z");  // the last cell: the screen scrolls
  EXPECT_EQ(t.CharAt(79, 23), 'z');
  EXPECT_EQ(t.cursor_row, 24);
}

}  // namespace
}  // namespace kobrix
