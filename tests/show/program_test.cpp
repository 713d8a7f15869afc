/*
 * Drives the setup menu, the whole program and the music player on a test rig fed with scripted
 * keys, then checks settings, exit codes, output and traced events. RunProgram hands its ending
 * back as a RunOutcome, while a direct call to Play throws ProgramExit, so that test has to catch
 * it. Time is read from the rig's host, which lets pauses be compared exactly.
 */
#include <gtest/gtest.h>

#include "show/program.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::Keys;
using testing::Rig;
using testing::TempDir;

// The keys answer three questions in turn, the second choosing the video path and the third the
// music. The delay is not set by one answer alone: after 3,2 the music keys 1, 2 and 3 give 9, 4
// and 15.
TEST(ProgramRun, MenuAnswersFillTheSettings) {
  struct Case {
    const char* keys;
    VideoPath path;
    uint8_t delay;
    const char* music;
  };
  const Case cases[] = {
      {"1,1,1", VideoPath::Vesa640, 2, "KOBRIX07.RVX"}, {"1,2,2", VideoPath::Vga320, 1, "KOBRIX06.RVX"},
      {"1,1,3", VideoPath::Vesa640, 5, "KOBRIX05.RVX"}, {"2,2,1", VideoPath::Vga320, 5, "KOBRIX07.RVX"},
      {"2,1,2", VideoPath::Vesa640, 2, "KOBRIX06.RVX"}, {"2,2,3", VideoPath::Vga320, 9, "KOBRIX05.RVX"},
      {"3,1,1", VideoPath::Vesa640, 9, "KOBRIX07.RVX"}, {"3,2,2", VideoPath::Vga320, 4, "KOBRIX06.RVX"},
      {"3,2,3", VideoPath::Vga320, 15, "KOBRIX05.RVX"},
      // Other keys are dropped; a 3 is no answer to the video question.
      {"x,0,Enter,3,3,F1,2,9,1", VideoPath::Vga320, 9, "KOBRIX07.RVX"},
  };
  for (const auto& c : cases) {
    Rig r(Keys(c.keys));
    // The menu is called without RunProgram here, so the test allocates the buffer itself.
    r.m.display.AllocateOffscreenBuffer();
    RunSetupMenu(r.m);
    EXPECT_EQ(r.m.settings.video_path, c.path) << c.keys;
    EXPECT_EQ(r.m.settings.frame_delay, c.delay) << c.keys;
    EXPECT_EQ(r.m.settings.music_file, c.music) << c.keys;
  }
}

TEST(ProgramRun, AKeyScriptThatRunsDryAtTheMenuEndsWithTwo) {
  Rig r(Keys("1,2"));
  const RunOutcome out = RunProgram(r.m);
  EXPECT_EQ(out.code, 2);
  EXPECT_NE(out.stderr_text.find("key script"), std::string::npos);
  const auto lines = r.TraceLines();
  ASSERT_FALSE(lines.empty());
  // Cutting at the first space drops the leading field of the trace line, leaving the event to
  // compare.
  EXPECT_EQ(lines.back().substr(lines.back().find(' ')), " exit 2");
}

TEST(ProgramRun, RefusedVesaEndsWithZeroAndNoCreditLine) {
  Rig r(Keys("1,1,1"));
  r.host.SetVesaAvailable(false);
  const RunOutcome out = RunProgram(r.m);
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_EQ(r.m.display.mode(), VideoMode::Text3);  // the menu stays
  // The refused switch adds no second mode event.
  EXPECT_EQ(r.Events("mode").size(), 1u);
}

TEST(ProgramRun, NoMemoryForTheOffscreenBufferEndsWith203) {
  Rig r(Keys("1,1,1"));
  r.m.display.set_fail_allocation(true);
  const RunOutcome out = RunProgram(r.m);
  EXPECT_EQ(out.code, 203);
  EXPECT_NE(out.stdout_text.find("203"), std::string::npos);
  EXPECT_EQ(r.m.display.mode(), VideoMode::Text3);
}

TEST(ProgramRun, PendingFileErrorEndsTheRunAtPlay) {
  TempDir dir;
  Rig r({}, 0, dir.path());
  r.m.display.SetVideoMode(0x13);
  DosFile f(r.m.files);
  // The failed open raises nothing here. Its error stays pending until Play checks for it, which
  // is why the message names this file and not the one being played.
  f.Open("KOBRIX09.RVX");
  try {
    r.m.music.Play("KOBRIX07.RVX");
    FAIL() << "Play returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 103);
    EXPECT_NE(e.stdout_text.find("Runtime error 103"), std::string::npos);
    EXPECT_NE(e.stderr_text.find("KOBRIX09.RVX"), std::string::npos);
  }
  EXPECT_EQ(r.host.Now(), 0);  // the check comes before the 50 ms pause
  EXPECT_EQ(r.m.display.text().attribute & 0x0F, 8);
}

TEST(ProgramRun, PlayPausesFiftyMillisecondsAndStopIsTraced) {
  TempDir dir;
  Rig r({}, 0, dir.path());
  r.m.display.SetVideoMode(0x13);
  r.m.music.Play("KOBRIX07.RVX");  // missing module: silent, no error
  // The pause is taken even when no module could be loaded.
  EXPECT_EQ(r.host.Now(), kPlayPause);
  EXPECT_FALSE(r.m.music.playing());
  r.m.music.Stop();
  EXPECT_EQ(r.Events("play").size(), 1u);
  // Stop leaves its event although nothing was playing.
  EXPECT_EQ(r.Events("stop").size(), 1u);
  EXPECT_EQ(r.Events("frame").size(), 3u);  // 50 ms pass 3.5 refresh periods
}

}  // namespace
}  // namespace kobrix
