// A scene seen before the show is played, as an author looks: kobrix-data
// preview of a data set or of an extracted layout, and extract's pictures of
// the scenes, each the very frame a headless run dumps.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "assets/data_files.h"
#include "show/report_script.h"
#include "tests/data/toolkit_testing.h"
#include "tools/data/toolkit/layout.h"

namespace kobrix::data {
namespace {

using namespace toolkit_fixture;

std::string Text(const fs::path& file) {
  const std::vector<uint8_t> bytes = ReadFile(file);
  return {bytes.begin(), bytes.end()};
}

// Scene -> the number of the first frame of its caption, from a headless
// run's trace: the frame line right after its "caption on" line.
std::map<int, int64_t> FirstCaptionFrames(const fs::path& trace) {
  std::map<int, int64_t> frames;
  std::istringstream in(Text(trace));
  std::string line;
  int pending = 0;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string time, event, what;
    f >> time >> event;
    if (event == "caption" && f >> what && what == "on") f >> pending;
    if (event == "frame" && pending > 0) {
      f >> frames[pending];
      pending = 0;
    }
  }
  return frames;
}

// The headless run of the set: its trace, and its dumps of every caption's first frame.
struct HeadlessShow {
  std::map<int, int64_t> first;  // scene -> frame
  fs::path dump;
};
HeadlessShow HeadlessRun(const fs::path& data, const fs::path& work) {
  HeadlessShow run;
  run.dump = work / "dump";
  const std::string kobrix = Quote(kobrix::testing::KobrixBinary()) + " --headless --keys 2,2,1 --data " + Quote(data);
  EXPECT_EQ(Command(kobrix + " --trace " + Quote(work / "t.txt")).code, 0);
  run.first = FirstCaptionFrames(work / "t.txt");
  std::string list;
  for (const auto& [scene, frame] : run.first) {
    if (!list.empty()) list += ',';
    list += std::to_string(frame);
  }
  EXPECT_EQ(Command(kobrix + " --dump " + Quote(run.dump) + " --dump-frames " + list).code, 0);
  return run;
}

// preview of each scene: the headless dump's bytes, and it names that frame.
void ExpectPreviewsAreTheDumps(const fs::path& dir, const HeadlessShow& run, const fs::path& work) {
  for (const auto& [scene, frame] : run.first) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    const fs::path out = work / ("scene-" + std::to_string(scene) + ".png");
    const CommandRun r = Command(Tool() + " preview " + Quote(dir) + " " + std::to_string(scene) + " " + Quote(out));
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "kobrix-data: scene " + std::to_string(scene) + " as the show shows it is in " + out.string() +
                         " (frame " + std::to_string(frame) + " of kobrix --headless --keys 2,2,1)\n");
    EXPECT_TRUE(ReadFile(out) == ReadFile(run.dump / Frame(frame)));
  }
}

TEST(Preview, EachSceneOfTheBuiltInScriptIsTheHeadlessRunsFrame) {
  const fs::path data = TheDemo().data;
  TempDir work;
  const HeadlessShow run = HeadlessRun(data, work.path());
  ASSERT_EQ(run.first.size(), 37u);
  ExpectPreviewsAreTheDumps(data, run, work.path());
}

// An author's edit: the caption of scene 1, scene 5 gone, a title; seen at
// once from the extracted layout (packed on the way) and from the packed set.
TEST(Preview, AnEditedScriptIsSeenFromTheLayoutAndFromTheSet) {
  TempDir work;
  const fs::path layout = work / "party";
  CopyLayout(TheDemo().out, layout);
  std::string script(BuiltInReportText());
  const auto replace = [&script](const std::string& from, const std::string& to) {
    ASSERT_NE(script.find(from), std::string::npos) << from;
    script.replace(script.find(from), from.size(), to);
  };
  replace("FRIDAY NOON. FIVE OF US, FOUR\n", "SATURDAY NOON. SIX OF US AND\n");
  const size_t five = script.find("[photo 6; box 34 at 100, 120]");
  script.erase(five, script.find("\n[", five) + 1 - five);
  replace("[animation 3; photo 5; box 3 at 30, 125]", "[animation 3; photo 5; box 3 at 30, 125; title Our corner]");
  fs::remove(layout / layout::kReportPath);
  std::ofstream(layout / layout::kReportPath, std::ios::binary) << script;

  const fs::path set = work / "set";
  ASSERT_EQ(Command(Tool() + " pack " + Quote(layout) + " " + Quote(set)).code, 0);
  const HeadlessShow run = HeadlessRun(set, work.path());
  ASSERT_EQ(run.first.size(), 36u);
  ExpectPreviewsAreTheDumps(set, run, work.path());
  // From the layout: the same pictures (a few scenes suffice: the set is the same).
  const fs::path from_layout = work / "layout";
  fs::create_directory(from_layout);
  for (int scene : {1, 5, 36}) {
    const fs::path out = from_layout / (std::to_string(scene) + ".png");
    const CommandRun r = Command(Tool() + " preview " + Quote(layout) + " " + std::to_string(scene) + " " + Quote(out));
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(ReadFile(out) == ReadFile(run.dump / Frame(run.first.at(scene)))) << scene;
  }
  // The new caption differs from the built-in one's picture.
  TempDir plain;
  const CommandRun built_in = Command(Tool() + " preview " + Quote(TheDemo().data) + " 1 " + Quote(plain / "1.png"));
  ASSERT_EQ(built_in.code, 0) << built_in.out;
  EXPECT_FALSE(ReadFile(plain / "1.png") == ReadFile(from_layout / "1.png"));

  // A fault in the layout's report.txt is named in it, as pack names it.
  std::ofstream(layout / layout::kReportPath, std::ios::binary) << "[photo 1; box 6 at 50, 120]\nCAF\xC3\xA9\n";
  const CommandRun bad = Command(Tool() + " preview " + Quote(layout) + " 1 " + Quote(work / "bad.png"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out,
            "kobrix-data: report.txt: line 2: \xC3\xA9 (U+00E9) at column 4 has no letter in the show's font (write "
            "E): captions use A to Z, 0 to 9, space and .,!?'-:&\n"
            "kobrix-data: " +
                layout.string() + " does not pack into a data set: nothing to preview\n");
  EXPECT_FALSE(fs::exists(work / "bad.png"));
}

// extract draws each scene into the layout and its index.html, the same
// pictures as the headless run's dumps.
TEST(Preview, ExtractDrawsEveryScene) {
  const testing::Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  TempDir work;
  const HeadlessShow run = HeadlessRun(demo.data, work.path());
  const std::string index = Text(demo.out / "index.html");
  for (const auto& [scene, frame] : run.first) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    int w = 0, h = 0, dw = 0, dh = 0;
    const std::vector<uint8_t> drawn = Rgb(demo.out / layout::ScenePath(scene), w, h);
    const std::vector<uint8_t> dumped = Rgb(run.dump / Frame(frame), dw, dh);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_TRUE(drawn == dumped);
    EXPECT_NE(index.find("<img src=\"" + layout::ScenePath(scene) + "\""), std::string::npos);
  }
  EXPECT_NE(Text(demo.out / "manifest.json").find("\"file\": \"scenes/scene-37.png\""), std::string::npos);
  // A second extract of another set takes the scenes it does not have away.
  TempDir small;
  const fs::path data = small / "data";
  fs::create_directory(data);
  for (int n = 1; n <= 9; ++n) fs::create_hard_link(demo.data / DataFileName(n), data / DataFileName(n));
  std::ofstream(data / kReportScriptFile, std::ios::binary) << "[photo 1; box 6 at 50, 120]\nONE\n";
  const fs::path out = small / "out";
  fs::create_directories(out / layout::kScenes);
  fs::copy(demo.out / layout::kScenes, out / layout::kScenes, fs::copy_options::recursive);
  ASSERT_EQ(Command(Tool() + " extract --force " + Quote(data) + " " + Quote(out)).code, 0);
  EXPECT_TRUE(fs::exists(out / layout::ScenePath(1)));
  EXPECT_FALSE(fs::exists(out / layout::ScenePath(2)));
}

TEST(Preview, WhatCannotBePreviewedIsNamed) {
  TempDir work;
  const fs::path data = TheDemo().data;
  const fs::path out = work / "x.png";
  struct Case {
    std::string args;
    int code;
    std::string out;
  };
  const std::vector<Case> cases = {
      {Quote(data) + " 38 " + Quote(out), 2, "kobrix-data: preview: scene 38: the report has 37 scenes\n"},
      {Quote(data) + " 0 " + Quote(out), 2, "kobrix-data: preview: SCENE is a scene's number from 1, not '0'\n"},
      {Quote(data) + " five " + Quote(out), 2, "kobrix-data: preview: SCENE is a scene's number from 1, not 'five'\n"},
      {Quote(data) + " 1", 2, "kobrix-data: preview: missing OUT.png\n"},
      {Quote(work / "none") + " 1 " + Quote(out), 1,
       "kobrix-data: " + (work / "none").string() + ": no such directory\n"},
      {Quote(work.path()) + " 1 " + Quote(out), 1,
       "kobrix-data: " + work.path().string() +
           " holds neither data files nor a layout that extract writes: nothing to preview\n"},
      {Quote(data) + " 1 " + Quote(work / "no" / "x.png"), 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun r = Command(Tool() + " preview " + c.args);
    EXPECT_EQ(r.code, c.code);
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_FALSE(fs::exists(out));
  }
  // A set whose show ends before the scene says how.
  TempDir broken;
  for (int n = 1; n <= 8; ++n) fs::create_hard_link(data / DataFileName(n), broken / DataFileName(n));
  const CommandRun r = Command(Tool() + " preview " + Quote(broken.path()) + " 1 " + Quote(out));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(": the show ends before scene 1 (exit code 103: cannot open "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kobrix::data
