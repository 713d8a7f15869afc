// A report of one's own, REPORT.TXT, as a user runs it: played by the show,
// refused with its line by the show, check and pack, and carried by extract,
// pack, make and info.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "assets/data_files.h"
#include "show/program.h"
#include "show/report_palette.h"
#include "show/report_script.h"
#include "tests/data/toolkit_testing.h"
#include "tools/data/common/png_io.h"
#include "tools/data/demo/records.h"
#include "tools/data/toolkit/layout.h"

namespace kobrix::data {
namespace {

using namespace toolkit_fixture;

// --- a report of one's own: REPORT.TXT ---------------------------------------

namespace own {

// The built-in script cut into its scenes: the text before the first header,
// then one block per scene, header to the next header.
std::vector<std::string> Blocks(std::string_view text) {
  std::vector<std::string> blocks;
  size_t at = 0;
  for (size_t next; (next = text.find("\n[", at)) != std::string_view::npos; at = next + 1) {
    blocks.emplace_back(text.substr(at, next + 1 - at));
  }
  blocks.emplace_back(text.substr(at));
  return blocks;
}
std::string Joined(const std::vector<std::string>& blocks) {
  std::string s;
  for (const std::string& b : blocks) s += b;
  return s;
}

// A data set of the demo's files (linked, not copied) and, if not empty, this REPORT.TXT.
fs::path SetWith(const TempDir& dir, const std::string& script) {
  const fs::path data = dir / "data";
  fs::create_directory(data);
  for (int n = 1; n <= 9; ++n) fs::create_hard_link(TheDemo().data / DataFileName(n), data / DataFileName(n));
  if (!script.empty()) std::ofstream(data / kReportScriptFile, std::ios::binary) << script;
  return data;
}

std::string Show(const fs::path& data) {
  return Quote(kobrix::testing::KobrixBinary()) + " --headless --keys 2,2,1 --data " + Quote(data);
}

// The caption stills of a run: the long runs of one picture in the report's colours.
std::vector<std::pair<int64_t, int64_t>> Captions(const std::vector<TraceFrame>& frames) {
  char palette[9];
  std::snprintf(palette, sizeof palette, "%08lx", crc32(0, kReportPalette.data(), 768));
  std::vector<std::pair<int64_t, int64_t>> captions;
  for (const auto& still : Stills(frames, "13h", 100)) {
    if (frames[static_cast<size_t>(still.first)].colours == palette) captions.push_back(still);
  }
  return captions;
}

std::vector<uint8_t> DumpedPixels(const fs::path& png) {
  PngImage image;
  EXPECT_EQ(ReadPng(png, 320, 200, image), "") << png;
  EXPECT_TRUE(image.indexed);
  return image.pixels;
}

}  // namespace own

TEST(OwnReport, EditedScriptsPlayWithTheirChangeInTheFrames) {
  const std::vector<std::string> blocks = own::Blocks(BuiltInReportText());
  ASSERT_EQ(blocks.size(), 38u);  // the comment, then 37 scenes
  std::vector<std::string> removed = blocks, swapped = blocks, forty = blocks;
  removed.erase(removed.begin() + 5);  // scene 5, a photo without animation
  std::swap(swapped[2], swapped[3]);   // scenes 2 and 3
  forty.insert(forty.end(), blocks.begin() + 1, blocks.begin() + 4);
  std::string changed(BuiltInReportText());
  const std::string line = "FRIDAY NOON. FIVE OF US, FOUR";
  changed.replace(changed.find(line), line.size(), "SATURDAY NOON, SIX OF US AND");
  struct Variant {
    const char* name;
    std::string script;  // "" for none
  };
  const std::vector<Variant> variants = {{"no script", ""},
                                         {"a caption changed", changed},
                                         {"scene 5 removed", own::Joined(removed)},
                                         {"scenes 2 and 3 swapped", own::Joined(swapped)},
                                         {"40 scenes", own::Joined(forty)}};
  const int delay = kobrix::MenuFrameDelay('2', '1');
  auto frames_of = [](int n) { return n < kAnimations ? AnimationFrames(n) : kLastAnimationFrames; };
  int64_t fixed = -1;  // the frames of the run outside the scenes: the same in every run
  std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> captions;
  std::map<std::string, fs::path> sets;
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    dirs.push_back(std::make_unique<TempDir>());
    const fs::path data = own::SetWith(*dirs.back(), v.script);
    sets[v.name] = data;
    ASSERT_EQ(Command(own::Show(data) + " --trace " + Quote(*dirs.back() / "t.txt")).code, 0);
    const std::vector<TraceFrame> frames = Frames(*dirs.back() / "t.txt");
    ScriptErrors errors;
    const std::optional<ReportScript> script =
        ParseReportScript(v.script.empty() ? BuiltInReportText() : std::string_view(v.script), errors);
    ASSERT_TRUE(script) << errors.front().reason;
    const auto& shown = captions[v.name] = own::Captions(frames);
    ASSERT_EQ(shown.size(), script->scenes.size());
    // Between two captions the scene's animations play, FrameDelay retraces a frame.
    int64_t scenes = 0;
    for (size_t s = 0; s < shown.size(); ++s) {
      int animation = 0;
      for (int k = 0; k < script->scenes[s].animation_count; ++k)
        animation += frames_of(script->scenes[s].animations[k]);
      if (s > 0) {
        EXPECT_EQ(shown[s].first - shown[s - 1].second - 1, animation * delay) << "scene " << s + 1;
      }
      scenes += animation * delay + shown[s].second - shown[s].first + 1;
    }
    const int64_t outside = static_cast<int64_t>(frames.size()) - scenes;
    if (fixed < 0) fixed = outside;
    EXPECT_EQ(outside, fixed);
  }
  EXPECT_EQ(captions["a caption changed"].size(), 37u);
  EXPECT_EQ(captions["40 scenes"].size(), 40u);

  // The changed caption on screen: the built-in run's picture with the new box over it.
  auto dump = [&](const std::string& variant, int64_t frame) {
    const fs::path dir = sets[variant].parent_path() / "dump";
    EXPECT_EQ(
        Command(own::Show(sets[variant]) + " --dump " + Quote(dir) + " --dump-frames " + std::to_string(frame)).code,
        0);
    return own::DumpedPixels(dir / Frame(frame));
  };
  const int64_t first_caption = captions["no script"][0].first + 10;
  ASSERT_EQ(captions["a caption changed"][0].first + 10, first_caption);
  std::vector<uint8_t> expected = dump("no script", first_caption);
  ScriptErrors errors;
  const std::optional<ReportScript> edited = ParseReportScript(changed, errors);
  ASSERT_TRUE(edited);
  DrawSceneCaption(expected.data(), edited->scenes[0]);
  const std::vector<uint8_t> shown = dump("a caption changed", first_caption);
  EXPECT_TRUE(shown == expected);
  EXPECT_FALSE(shown == dump("no script", first_caption));
  // Swapped scenes: the second caption stands over scene 3's photo (where its box leaves it).
  const ReportScene& third = BuiltInReport().scenes[2];
  const std::vector<uint8_t> second = dump("scenes 2 and 3 swapped", captions["scenes 2 and 3 swapped"][1].first + 5);
  const std::vector<uint8_t> photo = MakePhoto(third.photo);
  const std::vector<bool> cover = CaptionCover(third);
  int64_t same = 0;
  for (int row = 0; row < kPhotoHeight; ++row) {
    for (int column = 0; column < kPhotoWidth; ++column) {
      const size_t at = static_cast<size_t>(12 + row) * 320 + 80 + column;
      if (cover[at]) continue;
      ASSERT_EQ(second[at], photo[static_cast<size_t>(row * kPhotoWidth + column)]) << column << "," << row;
      ++same;
    }
  }
  EXPECT_GT(same, kPhotoWidth * 100);
}

TEST(OwnReport, BadScriptsAreRefusedWithTheirLineByTheShowCheckAndPack) {
  const std::string_view builtin = BuiltInReportText();
  const size_t cut = builtin.find("[animation 29; photo") + 14;  // inside scene 2's header
  const int cut_line =
      static_cast<int>(std::count(builtin.begin(), builtin.begin() + static_cast<std::ptrdiff_t>(cut), '\n')) + 1;
  const std::string ok = "[photo 1; box 6 at 50, 120]\nHELLO\n";
  struct Case {
    const char* what;
    std::string script;
    int line;
    std::string reason;
    bool pack;  // also through pack
  };
  const std::vector<Case> cases = {
      {"box overflowed by one pixel", ok + "[photo 2; box 6 at 50, 120]\nOK\nV" + std::string(25, 'M') + "\n", 5,
       "the line reaches column 180, but box 6 at x 50 has its right frame at column 180: shorten it by 1 pixel(s)",
       true},
      {"photo not in the set", ok + "[photo 78; box 6 at 50, 120]\nA\n", 3,
       "there is no photo 78 in KOBRIX01.RVX: it holds photos 0 to 77", true},
      {"no such animation", "[animation 38; photo 1; box 6 at 50, 120]\nA\n", 1,
       "there is no animation 38: animations are 1 to 37", false},
      {"no such box", "[photo 1; box 44 at 50, 120]\nA\n", 1, "there is no box 44: boxes are 1 to 43", false},
      {"box off the screen", "[photo 1; box 6 at 190, 120]\nA\n", 1, "box 6 (25 by 1): x is at most 189, not 190",
       false},
      {"too many lines", "[photo 1; box 6 at 50, 120]\nA\nB\nC\n", 1,
       "box 6 holds 1 to 2 lines of text, the caption has 3", false},
      {"a character without a glyph", ok + "[photo 1; box 6 at 50, 120]\nA_B\n", 4,
       "_ (U+005F) at column 2 has no letter in the show's font: captions use A to Z, 0 to 9, space and .,!?'-:&",
       false},
      {"truncated", std::string(builtin.substr(0, cut)), cut_line,
       "a scene header ends with ']', like [animations 1 2; photo 3; box 4 at 50, 120]", true},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7) +
           std::string(64, '\0'),
       1, "byte 0x7F at column 1 is a control character: a script is plain text", false},
      {"huge", std::string(static_cast<size_t>(kMaxScriptBytes) + 1, '#'), 0,
       "over 1048576 bytes, the most a script may have", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path data = own::SetWith(dir, c.script);
    // As the show and the toolkit name the line: "FILE:N: reason", "line N: reason".
    const std::string number = std::to_string(c.line);
    const std::string where = c.line > 0 ? std::string(":").append(number) : "";
    const std::string in_line = c.line > 0 ? std::string("line ").append(number).append(": ") : "";
    // The show: one line, exit 2, before anything is written.
    const CommandRun show = Command(own::Show(data) + " --trace " + Quote(dir / "t.txt"));
    EXPECT_EQ(show.code, 2);
    EXPECT_EQ(show.out, "kobrix: " + (data / kReportScriptFile).string() + where + ": " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(dir / "t.txt"));
    // check: the script's line with the data files' lines.
    const CommandRun check = Command(Tool() + " check " + Quote(data));
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.out.find("KOBRIX09.RVX: OK\nREPORT.TXT: " + in_line + c.reason + "\n"), std::string::npos)
        << check.out;
    if (!c.pack) continue;
    // pack: report.txt of an extracted set, checked against the files it packs.
    const fs::path src = dir / "src";
    fs::copy(TheDemo().out, src, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    fs::remove(src / layout::kReportPath);
    std::ofstream(src / layout::kReportPath, std::ios::binary) << c.script;
    const CommandRun pack = Command(Tool() + " pack " + Quote(src) + " " + Quote(dir / "out"));
    EXPECT_EQ(pack.code, 1);
    EXPECT_EQ(pack.out, "kobrix-data: report.txt: " + in_line + c.reason + "\nkobrix-data: nothing written\n");
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

// An author's typos, all named in one look, each where the author looks: by
// the show, check and pack.
TEST(OwnReport, EveryFaultOfAScriptIsNamedAtOnce) {
  const std::string script =
      "[photo 1; box 1 at 22, 28]\n"
      "CAFé AU LAIT\n"  // 2: é
      "[photo 2; box 1 at 22, 28]\n"
      "TEA\tTIME\n"                    // 4: a tab
      "[photo 99; box 1 at 22, 28]\n"  // 5: no such photo in the set
      "C\n"
      "[photo 3; box 44 at 22, 28]\n"  // 7: no such box
      "D\n"
      "[photo 4; box 6 at 50, 120]\n"
      "VMMMMMMMMMMMMMMMMMMMMMMMMM\n";  // 10: one pixel too wide
  const std::vector<std::pair<int, std::string>> faults = {
      {2,
       "é (U+00E9) at column 4 has no letter in the show's font (write E): captions use A to Z, 0 to 9, "
       "space and .,!?'-:&"},
      {4, "a tab at column 4: use spaces (each moves the text 5 pixels right)"},
      {5, "there is no photo 99 in KOBRIX01.RVX: it holds photos 0 to 77"},
      {7, "there is no box 44: boxes are 1 to 43"},
      {10,
       "the line reaches column 180, but box 6 at x 50 has its right frame at column 180: shorten it by 1 "
       "pixel(s)"}};
  TempDir dir;
  const fs::path data = own::SetWith(dir, script);
  std::string show, check, pack;
  for (const auto& [line, reason] : faults) {
    show += "kobrix: " + (data / kReportScriptFile).string() + ":" + std::to_string(line) + ": " + reason + "\n";
    check += "REPORT.TXT: line " + std::to_string(line) + ": " + reason + "\n";
    pack += "kobrix-data: report.txt: line " + std::to_string(line) + ": " + reason + "\n";
  }
  const CommandRun played = Command(own::Show(data));
  EXPECT_EQ(played.code, 2);
  EXPECT_EQ(played.out, show);
  const CommandRun checked = Command(Tool() + " check " + Quote(data));
  EXPECT_EQ(checked.code, 1);
  EXPECT_NE(checked.out.find("KOBRIX09.RVX: OK\n" + check), std::string::npos) << checked.out;
  const fs::path src = dir / "src";
  fs::copy(TheDemo().out, src, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  fs::remove(src / layout::kReportPath);
  std::ofstream(src / layout::kReportPath, std::ios::binary) << script;
  const CommandRun packed = Command(Tool() + " pack " + Quote(src) + " " + Quote(dir / "out"));
  EXPECT_EQ(packed.code, 1);
  EXPECT_EQ(packed.out, pack + "kobrix-data: nothing written\n");
}

// A scene's own title names its part wherever the parts are named: the
// trace's part line, the chapters; the scenes without one keep their first words.
TEST(OwnReport, AScenesOwnTitleNamesItsPart) {
  std::string script(BuiltInReportText());
  const std::string header = "[photo 6; box 34 at 100, 120]";
  ASSERT_NE(script.find(header), std::string::npos);
  script.replace(script.find(header), header.size(), "[photo 6; box 34 at 100, 120; title Up goes the big screen]");
  TempDir dir;
  const fs::path data = own::SetWith(dir, script);
  const fs::path trace = dir / "t.txt", chapters = dir / "c.txt";
  ASSERT_EQ(Command(own::Show(data) + " --trace " + Quote(trace) + " --chapters " + Quote(chapters)).code, 0);
  const std::vector<uint8_t> bytes = ReadFile(chapters);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find(" Scene 4: THE HALL FILLED UP FAST\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" Scene 5: Up goes the big screen\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" Scene 6: OUR CORNER\n"), std::string::npos) << text;
  const std::vector<uint8_t> trace_bytes = ReadFile(trace);
  const std::string trace_text(trace_bytes.begin(), trace_bytes.end());
  EXPECT_NE(trace_text.find(" part 6 Scene 5: Up goes the big screen\n"), std::string::npos);
  // The same run with the built-in script differs only in that part line.
  TempDir plain;
  const fs::path plain_trace = plain / "t.txt";
  ASSERT_EQ(Command(own::Show(own::SetWith(plain, "")) + " --trace " + Quote(plain_trace)).code, 0);
  const std::vector<uint8_t> plain_bytes = ReadFile(plain_trace);
  std::string expected(plain_bytes.begin(), plain_bytes.end());
  const std::string first_words = " part 6 Scene 5: THE BIG SCREEN WENT UP\n";
  ASSERT_NE(expected.find(first_words), std::string::npos);
  expected.replace(expected.find(first_words), first_words.size(), " part 6 Scene 5: Up goes the big screen\n");
  EXPECT_TRUE(trace_text == expected);
}

TEST(OwnReport, ExtractPackAndMakeCarryTheScript) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  EXPECT_EQ(ReadFile(demo.out / layout::kReportPath), ReadFile(kobrix::testing::SourceDir() / "show" / "report.txt"));
  std::vector<std::string> blocks = own::Blocks(BuiltInReportText());
  blocks.erase(blocks.begin() + 5);
  const std::string edited = own::Joined(blocks);

  // pack writes REPORT.TXT for an edited report.txt, and extract gives it back.
  TempDir work;
  const fs::path src = work / "src";
  fs::copy(demo.out, src, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  fs::remove(src / layout::kReportPath);
  std::ofstream(src / layout::kReportPath, std::ios::binary) << edited;
  const fs::path set = work / "set";
  ASSERT_EQ(Command(Tool() + " pack " + Quote(src) + " " + Quote(set)).code, 0);
  const std::vector<uint8_t> edited_bytes(edited.begin(), edited.end());
  EXPECT_EQ(ReadFile(set / kReportScriptFile), edited_bytes);
  const CommandRun check = Command(Tool() + " check " + Quote(set));
  EXPECT_EQ(check.code, 0);
  EXPECT_NE(check.out.find("REPORT.TXT: OK"), std::string::npos) << check.out;
  const CommandRun info = Command(Tool() + " info " + Quote(set));
  EXPECT_NE(info.out.find("the report's script: 36 scenes"), std::string::npos) << info.out;
  const fs::path again = work / "again";
  ASSERT_EQ(Command(Tool() + " extract " + Quote(set) + " " + Quote(again)).code, 0);
  EXPECT_EQ(ReadFile(again / layout::kReportPath), edited_bytes);
  std::ifstream page(again / "index.html");
  const std::string html{std::istreambuf_iterator<char>(page), {}};
  size_t scenes = 0;
  for (size_t at = 0; (at = html.find("<div class=\"scene\" ", at)) != std::string::npos; ++at) ++scenes;
  EXPECT_EQ(scenes, 36u);
  EXPECT_NE(html.find("the set's own REPORT.TXT: 36 scenes"), std::string::npos);

  // The built-in script packed over that set takes its REPORT.TXT away.
  ASSERT_EQ(Command(Tool() + " pack " + Quote(demo.out) + " " + Quote(set)).code, 0);
  EXPECT_FALSE(fs::exists(set / kReportScriptFile));

  // make --report: checked against the demo set's files first.
  const fs::path script = work / "party.txt";
  std::ofstream(script, std::ios::binary) << edited;
  const fs::path made = work / "made";
  ASSERT_EQ(Command(Tool() + " make --report " + Quote(script) + " " + Quote(made)).code, 0);
  EXPECT_EQ(ReadFile(made / kReportScriptFile), edited_bytes);
  std::ofstream(script, std::ios::binary) << "[photo 78; box 6 at 50, 120]\nA\n";
  const CommandRun bad = Command(Tool() + " make --report " + Quote(script) + " " + Quote(work / "bad"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out,
            "kobrix-data: " + script.string() + ":1: there is no photo 78 in KOBRIX01.RVX: it holds photos 0 to 77\n");
  EXPECT_FALSE(fs::exists(work / "bad"));
  // Made again without a script, the set plays the built-in one.
  ASSERT_EQ(Command(Tool() + " make --force " + Quote(made)).code, 0);
  EXPECT_FALSE(fs::exists(made / kReportScriptFile));
}

}  // namespace
}  // namespace kobrix::data
