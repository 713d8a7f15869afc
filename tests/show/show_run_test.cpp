// Whole runs of the show on the demo data set, read through the trace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <random>

#include <cstdio>
#include <filesystem>
#include <map>

#include "assets/readers.h"
#ifdef KOBRIX_HAVE_OPENMPT
#include "host/music/wav.h"
#endif
#include "show/report_palette.h"
#include "show/report_script.h"
#include "tests/show/show_testing.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::DemoData;
using testing::Event;
using testing::RunShow;
using testing::RunWholeShow;
using testing::ShowRun;
using testing::TempDir;

std::string Crc(const uint8_t* data, size_t n) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", crc32(0, data, static_cast<uInt>(n)));
  return hex;
}

// Frames of the run between two events (indices into run.events), in order.
std::vector<const Event*> FramesBetween(const ShowRun& run, size_t from, size_t to) {
  std::vector<const Event*> out;
  for (size_t i = from + 1; i < to && i < run.events.size(); ++i) {
    if (run.events[i].name == "frame") out.push_back(&run.events[i]);
  }
  return out;
}

size_t IndexOf(const ShowRun& run, const std::string& name, const std::string& field, size_t start = 0) {
  for (size_t i = start; i < run.events.size(); ++i) {
    const Event& e = run.events[i];
    if (e.name == name && (field.empty() || (!e.fields.empty() && e.fields[0] == field))) return i;
  }
  return run.events.size();
}

struct Answers {
  const char* keys;
  const char* music;
};

void PrintTo(const Answers& a, std::ostream* os) { *os << a.keys; }

class WholeShow : public ::testing::TestWithParam<Answers> {};

TEST_P(WholeShow, RunsFromTheMenuToTheCreditLine) {
  const Answers a = GetParam();
  const ShowRun run = RunWholeShow(a.keys, DemoData());
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.stderr_text;
  EXPECT_EQ(run.outcome.stdout_text, std::string(kCreditLine) + "\n");
  EXPECT_EQ(run.Sequence({"play", "stop"}),
            std::string("play ") + a.music + ",stop,play KOBRIX08.RVX,stop");
  const bool vesa = a.keys[2] == '1';
  EXPECT_EQ(run.Sequence({"mode"}), vesa ? "mode 3,mode 101h,mode 13h,mode 101h,mode 3"
                                         : "mode 3,mode 13h,mode 13h,mode 13h,mode 3");
  EXPECT_EQ(run.events.back().name, "exit");
  // The credit line stands in the top row, dark grey on black.
  // (Checked on the machine's text screen in the steps tests.)
}

INSTANTIATE_TEST_SUITE_P(
    AllAnswers, WholeShow,
    ::testing::Values(Answers{"1,1,1", "KOBRIX07.RVX"}, Answers{"1,2,2", "KOBRIX06.RVX"},
                      Answers{"1,1,3", "KOBRIX05.RVX"}, Answers{"2,2,1", "KOBRIX07.RVX"},
                      Answers{"2,1,2", "KOBRIX06.RVX"}, Answers{"2,2,3", "KOBRIX05.RVX"},
                      Answers{"3,1,1", "KOBRIX07.RVX"}, Answers{"3,2,2", "KOBRIX06.RVX"},
                      Answers{"3,1,3", "KOBRIX05.RVX"}, Answers{"1,2,1", "KOBRIX07.RVX"},
                      Answers{"1,1,2", "KOBRIX06.RVX"}, Answers{"1,2,3", "KOBRIX05.RVX"},
                      Answers{"2,1,1", "KOBRIX07.RVX"}, Answers{"2,2,2", "KOBRIX06.RVX"},
                      Answers{"2,1,3", "KOBRIX05.RVX"}, Answers{"3,2,1", "KOBRIX07.RVX"},
                      Answers{"3,1,2", "KOBRIX06.RVX"}, Answers{"3,2,3", "KOBRIX05.RVX"}));

// Frames of each animation in the demo data set's archive.
int AnimationFrames(uint16_t n) {
  if (n < 37) return (kAnimationOffsetTable[n + 1] - kAnimationOffsetTable[n] - 1) / 4902;
  const auto bytes = testing::ReadFile(DemoData() / "KOBRIX02.RVX");
  return bytes.at(static_cast<size_t>(kAnimationOffsetTable[37])) + 1;
}

struct Pace {
  const char* keys;
  int delay;
};
void PrintTo(const Pace& p, std::ostream* os) { *os << p.keys << " (FrameDelay " << p.delay << ")"; }

class Timeline : public ::testing::TestWithParam<Pace> {};

TEST_P(Timeline, CountsInFrames) {
  const auto [keys, delay] = GetParam();  // NOLINT
  const bool vesa = keys[2] == '1';
  const ShowRun run = RunWholeShow(keys, DemoData());
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.stderr_text;

  // The intro: 100 fade-in steps to the music, then the 50 ms pause (3
  // frames), 120 still and 23 fade-out frames until the report's mode set. At
  // 59.94 Hz the pause ends inside a retrace, so the first of the 120 waits
  // only for its end and shows no frame of its own.
  const size_t first_mode = IndexOf(run, "mode", vesa ? "101h" : "13h");
  const size_t play = IndexOf(run, "play", "");
  const size_t report_mode = IndexOf(run, "mode", "13h", play);
  EXPECT_EQ(FramesBetween(run, first_mode, play).size(), 100u);
  EXPECT_EQ(FramesBetween(run, play, report_mode).size(), vesa ? 3u + 119u + 23u : 3u + 120u + 23u);

  // The backdrop: 51 ramp frames, then the report palette.
  const std::string report_palette = Crc(kReportPalette.data(), kReportPalette.size());
  const size_t stop = IndexOf(run, "stop", "");
  const auto report = FramesBetween(run, report_mode, stop);
  size_t ramp = 0;
  while (ramp < report.size() && report[ramp]->fields[3] != report_palette) ++ramp;
  EXPECT_EQ(ramp, 51u);

  // The scenes: captions are the long stretches of one unchanged picture;
  // between two of them lie the scene's animation frames times FrameDelay.
  struct Stretch {
    size_t begin, length;
  };
  std::vector<Stretch> stretches;
  for (size_t i = ramp; i < report.size();) {
    size_t j = i;
    while (j < report.size() && report[j]->fields[2] == report[i]->fields[2]) ++j;
    if (j - i >= 100) stretches.push_back({i, j - i});
    i = j;
  }
  const std::vector<ReportScene>& scenes = BuiltInReport().scenes;
  ASSERT_EQ(stretches.size(), scenes.size());
  size_t scene_start = ramp;
  for (size_t s = 0; s < scenes.size(); ++s) {
    int frames = 0;
    for (uint8_t k = 0; k < scenes[s].animation_count; ++k) frames += AnimationFrames(scenes[s].animations[k]);
    EXPECT_EQ(stretches[s].begin - scene_start, static_cast<size_t>(frames * delay)) << "scene " << s + 1;
    scene_start = stretches[s].begin + stretches[s].length;
    // Without a key each caption lasts more than 7 and at most 8 seconds
    // (to the retrace): it ends at the first reading of the 8th second after
    // the one it started in.
    const double period_s = 449.0 / 31468.75;
    const double shown_s = static_cast<double>(report[scene_start - 1]->time_us - report[stretches[s].begin]->time_us) / 1e6;
    EXPECT_GT(shown_s, 7.0 - 2 * period_s) << "scene " << s + 1;
    EXPECT_LE(shown_s, 8.0 + period_s) << "scene " << s + 1;
  }

  // The closing, counted between its music's start and the shutdown's stop.
  const size_t closing_play = IndexOf(run, "play", "KOBRIX08.RVX");
  const size_t last_stop = IndexOf(run, "stop", "", closing_play);
  const auto closing = FramesBetween(run, closing_play, last_stop);
  if (vesa) {
    // Pause (2 frames at 59.94 Hz), fade-in 63, still 140, fall 63; eight
    // overlays of 63 + 140 + 63; the last one 63 up, the key wait, 63 down.
    const size_t paced = 2 + 63 + 140 + 63 + 8 * (63 + 140 + 63) + 63 + 63;
    ASSERT_GE(closing.size(), paced);
    EXPECT_LE(closing.size() - paced, 1u);  // the key came as the wait began
    // Entry 32 rises one level per frame: never the same colours twice in a row.
    size_t still_runs = 0;
    for (size_t i = 0; i < closing.size();) {
      size_t j = i;
      while (j < closing.size() && closing[j]->fields[3] == closing[i]->fields[3]) ++j;
      if (j - i == 141) ++still_runs;
      i = j;
    }
    EXPECT_EQ(still_runs, 9u);  // the picture and overlays 1-8: last step + 140
  } else {
    // Pause, then six pictures of 190 frames each; their fades take no time.
    EXPECT_EQ(closing.size(), 3u + 6u * 190u);
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Timeline,
                         ::testing::Values(Pace{"1,2,2", 1}, Pace{"3,1,2", 4}));

TEST(Keys, TypedAheadKeysEndCaptionsOneEachAndFunctionKeysDoNot) {
  // Speed 1, mood 2: FrameDelay 1; animation 1 runs from about 4.3 s to 5 s.
  const ShowRun baseline = RunShow("1,2,2", DemoData());
  const ShowRun typed = RunShow("1,2,2,F1@4.5,a@4.5,b@4.5,F2@4.5", DemoData());
  ASSERT_EQ(baseline.outcome.code, 0);
  ASSERT_EQ(typed.outcome.code, 0);
  const auto keys = typed.Named("key");
  ASSERT_EQ(keys.size(), 3u + 4u);
  // Caption 1 takes F1 (ignored) and a; caption 2 takes b at once; caption 3
  // takes F2 and still times out.
  EXPECT_EQ(keys[3]->fields[0], "0");
  EXPECT_EQ(keys[4]->fields[0], "97");
  EXPECT_EQ(keys[3]->time_us, keys[4]->time_us);
  EXPECT_EQ(keys[5]->fields[0], "98");
  EXPECT_EQ(keys[6]->fields[0], "0");
  // Two captions fewer time out: the show ends about 16 s earlier.
  const double saved = static_cast<double>(baseline.events.back().time_us - typed.events.back().time_us) / 1e6;
  EXPECT_GT(saved, 14.0);
  EXPECT_LT(saved, 18.0);
}

TEST(Keys, KeysInTheVgaClosingChangeNothing) {
  const ShowRun baseline = RunShow("2,2,1", DemoData());
  ASSERT_EQ(baseline.outcome.code, 0);
  const Ticks closing_us = baseline.Named("play").back()->time_us;
  char at[32];
  std::snprintf(at, sizeof at, "x@%.3f,y@%.3f", static_cast<double>(closing_us) / 1e6 + 2.0,
                static_cast<double>(closing_us) / 1e6 + 9.0);
  const ShowRun typed = RunShow(std::string("2,2,1,") + at, DemoData());
  ASSERT_EQ(typed.outcome.code, 0);
  EXPECT_EQ(typed.trace, baseline.trace);
}

// Each data file damaged, on each path.
struct Fault {
  const char* file;
  const char* damage;  // missing, empty, half, directory, fifo, ff (all 0xFF), garbage
  bool vesa;
  int code;
  const char* ends;  // "report play", "closing play", "text mode", "end"
};

void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.file << ' ' << f.damage << (f.vesa ? " vesa" : " vga") << " -> " << f.code << " at " << f.ends;
}

void Damage(const std::filesystem::path& file, const std::string& damage) {
  const auto size = std::filesystem::file_size(file);
  if (damage == "empty" || damage == "half") {
    std::filesystem::resize_file(file, damage == "empty" ? 0 : size / 2);
    return;
  }
  std::filesystem::remove(file);
  if (damage == "directory") {
    std::filesystem::create_directory(file);
  } else if (damage == "fifo") {
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  } else if (damage == "ff" || damage == "garbage") {
    std::vector<uint8_t> bytes(size, 0xFF);
    std::mt19937 random(12345);
    if (damage == "garbage") std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<uint8_t>(random()); });
    testing::WriteFile(file, bytes);
  }
}

class Faults : public ::testing::TestWithParam<Fault> {};

TEST_P(Faults, EndWhereTheFailureHandlingSays) {
  const Fault f = GetParam();
  TempDir dir;
  testing::CopyOfDemoData(dir.path());
  const auto file = dir / f.file;
  ASSERT_NO_FATAL_FAILURE(Damage(file, f.damage));
  // The modules are loaded as a headless run loads them, so a damaged one is heard as silence.
#ifdef KOBRIX_HAVE_OPENMPT
  ProbedSilence music;
  const ShowRun run = RunWholeShow(f.vesa ? "1,1,1" : "1,2,1", dir.path(), 0, &music);
#else
  const ShowRun run = RunWholeShow(f.vesa ? "1,1,1" : "1,2,1", dir.path());
#endif
  ASSERT_EQ(run.outcome.code, f.code) << run.outcome.stderr_text;
  const std::string ends = f.ends;
  const auto plays = run.Named("play");
  ASSERT_GE(run.events.size(), 2u);
  const Event& before_exit = run.events[run.events.size() - 2];
  if (ends == "report play" || ends == "closing play") {
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(&before_exit, plays.back());
    EXPECT_EQ(plays.size(), ends == "report play" ? 1u : 2u);
    EXPECT_NE(run.outcome.stdout_text.find("Runtime error " + std::to_string(f.code)), std::string::npos);
  } else if (ends == "text mode") {
    EXPECT_EQ(before_exit.name, "mode");
    EXPECT_EQ(before_exit.fields[0], "3");
    EXPECT_EQ(run.outcome.stdout_text, "");
    EXPECT_NE(run.outcome.stderr_text.find(f.file), std::string::npos) << run.outcome.stderr_text;
  } else {
    EXPECT_EQ(run.outcome.stdout_text, std::string(kCreditLine) + "\n");
  }
  if (f.code != 0) {
    // The first failure, with the full path and, for a failed open, the reason.
    EXPECT_NE(run.outcome.stderr_text.find(file.string()), std::string::npos) << run.outcome.stderr_text;
    const std::string d = f.damage;
    const char* reason = d == "missing" ? "No such file or directory"
                         : d == "directory" || d == "fifo" ? "not a regular file"
                                                           : "ends early";
    EXPECT_NE(run.outcome.stderr_text.find(reason), std::string::npos) << run.outcome.stderr_text;
  }
}

std::vector<Fault> FaultTable() {
  std::vector<Fault> t;
  for (bool vesa : {false, true}) {
    for (const char* damage : {"missing", "empty", "half", "directory", "fifo", "ff", "garbage"}) {
      const std::string d = damage;
      // Anything but a regular file fails to open, as a missing one does.
      const bool no_file = d == "missing" || d == "directory" || d == "fifo";
      // All 0xFF or garbage of the right size: every read is satisfied.
      const bool full_size = d == "ff" || d == "garbage";
      const int read_code = no_file ? 103 : 100;
      // The 320x200 pictures: record 0 before the report music; the closing
      // pictures come after the last Play and end nothing. Not read on the VESA path.
      if (vesa || d == "half" || full_size) {
        t.push_back({"KOBRIX09.RVX", damage, vesa, 0, "end"});
      } else {
        t.push_back({"KOBRIX09.RVX", damage, vesa, read_code, "report play"});
      }
      // Background and photos: found at the closing music.
      for (const char* file : {"KOBRIX04.RVX", "KOBRIX01.RVX"}) {
        t.push_back({file, damage, vesa, full_size ? 0 : read_code, full_size ? "end" : "closing play"});
      }
      // Animations: lengths of 0xFF bytes (65280) or random ones run the frames
      // past the end of the archive, which is found at the closing music.
      t.push_back({"KOBRIX02.RVX", damage, vesa, read_code, "closing play"});
      // The 640x480 archive: never opened on the VGA path.
      if (!vesa || full_size) {
        t.push_back({"KOBRIX03.RVX", damage, vesa, 0, "end"});
      } else if (no_file) {
        t.push_back({"KOBRIX03.RVX", damage, vesa, 1, "text mode"});
      } else if (d == "empty") {
        // The opening's palette read comes up short: found at the report music.
        t.push_back({"KOBRIX03.RVX", damage, vesa, 100, "report play"});
      } else {
        // The closing picture's palette read comes up short: the next overlay ends the run.
        t.push_back({"KOBRIX03.RVX", damage, vesa, 1, "text mode"});
      }
      // Music: a module that cannot be loaded only means silence.
      for (const char* file : {"KOBRIX07.RVX", "KOBRIX08.RVX"}) t.push_back({file, damage, vesa, 0, "end"});
    }
  }
  return t;
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(FaultTable()), [](const auto& info) {
  std::string name = std::string(info.param.file).substr(6, 2) + "_" + info.param.damage + "_" +
                     (info.param.vesa ? "vesa" : "vga");
  return name;
});

TEST(Faults, EveryModuleMissingPlaysTheShowSilentToTheEnd) {
  TempDir dir;
  testing::CopyOfDemoData(dir.path());
  for (const char* m : {"KOBRIX05.RVX", "KOBRIX06.RVX", "KOBRIX07.RVX", "KOBRIX08.RVX"}) {
    std::filesystem::remove(dir / m);
  }
  for (const char* keys : {"1,1,3", "1,2,3"}) {
    const ShowRun run = RunWholeShow(keys, dir.path());
    EXPECT_EQ(run.outcome.code, 0) << keys;
    EXPECT_EQ(run.Sequence({"play", "stop"}), "play KOBRIX05.RVX,stop,play KOBRIX08.RVX,stop") << keys;
  }
}

TEST(Determinism, TwoRunsWithTheSameScriptGiveTheSameTrace) {
  const ShowRun a = RunShow("2,2,3,x@30,Up@31", DemoData(), 0);
  const ShowRun b = RunShow("2,2,3,x@30,Up@31", DemoData(), 0);
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_EQ(a.outcome.code, 0);
}

}  // namespace
}  // namespace kobrix
