// The report's script: the built-in one is the show's fixed script, the form
// of a script file, every rule with its message, and the check against the
// data set's files.
#include "show/report_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/readers.h"
#include "tests/testing.h"

namespace kobrix {

void PrintTo(const ScriptError& e, std::ostream* os) { *os << e.line << ": " << e.reason; }

namespace {

TEST(ReportScript, TheBuiltInScriptIsTheShowsScript) {
  struct Row {
    std::vector<int> animations;
    int photo, box, x, y;
  };
  // Scene by scene: the animations, the photo, the caption box and its place.
  const std::vector<Row> rows = {
      {{1}, 1, 1, 22, 28},        {{29}, 56, 24, 30, 140},     {{30, 21, 10}, 36, 18, 180, 150},
      {{16}, 25, 13, 50, 50},     {{}, 6, 34, 100, 120},       {{3}, 5, 3, 30, 125},
      {{2}, 3, 2, 120, 128},      {{21, 7}, 15, 8, 150, 90},   {{8}, 17, 9, 40, 150},
      {{9}, 19, 10, 50, 130},     {{14}, 21, 11, 50, 50},      {{21, 15}, 23, 12, 50, 130},
      {{31}, 59, 25, 110, 80},    {{26, 32}, 61, 26, 50, 130}, {{20}, 32, 17, 150, 100},
      {{34}, 62, 39, 35, 120},    {{5}, 10, 6, 50, 120},       {{35}, 73, 31, 50, 120},
      {{25}, 7, 4, 38, 150},      {{4}, 8, 5, 70, 120},        {{36}, 11, 42, 50, 110},
      {{6}, 12, 43, 50, 110},     {{21, 27}, 52, 22, 70, 120}, {{28}, 54, 23, 170, 130},
      {{}, 46, 38, 24, 130},      {{}, 69, 40, 60, 140},       {{24}, 66, 28, 50, 100},
      {{}, 33, 36, 60, 150},      {{17}, 27, 14, 30, 100},     {{18}, 28, 15, 50, 120},
      {{23}, 64, 27, 40, 160},    {{22}, 45, 21, 150, 120},    {{21, 19}, 30, 16, 100, 120},
      {{33}, 68, 29, 50, 50},     {{}, 43, 37, 30, 120},       {{12}, 41, 22, 50, 130},
      {{13, 37}, 77, 33, 70, 80},
  };
  const ReportScript& script = BuiltInReport();
  ASSERT_EQ(script.scenes.size(), rows.size());
  for (size_t n = 0; n < rows.size(); ++n) {
    SCOPED_TRACE("scene " + std::to_string(n + 1));
    const ReportScene& s = script.scenes[n];
    const std::vector<int> animations(s.animations.begin(), s.animations.begin() + s.animation_count);
    EXPECT_EQ(animations, rows[n].animations);
    EXPECT_EQ(s.photo, rows[n].photo);
    EXPECT_EQ(s.caption.box, rows[n].box);
    EXPECT_EQ(s.caption.x, rows[n].x);
    EXPECT_EQ(s.caption.y, rows[n].y);
    EXPECT_FALSE(s.note.empty());
  }
  EXPECT_EQ(script.scenes[0].text.front(), "FRIDAY NOON. FIVE OF US, FOUR");
  EXPECT_EQ(script.scenes[0].note, "setting off");
}

TEST(ReportScript, FormOfTheFile) {
  // A byte order mark, CRLF line ends, comments, lower case, a note, an empty
  // first caption line, spaces and empty lines at the end that do not count.
  const std::string file =
      "\xEF\xBB\xBF# a comment\r\n\r\n"
      "[Animations 21, 7; photo 15 ;box 8 at 150,90; Title  R&D, at last \t] the swap  \r\n"
      "Disk swap! \t \r\n"
      "  # a comment inside a block is no line, indented or not\r\n"
      "\r\n"
      "  [photo 0; box 6 at 50, 120]\n"
      "\n"
      "I\n";
  ScriptErrors e;
  const std::optional<ReportScript> script = ParseReportScript(file, e);
  ASSERT_TRUE(script) << e.front().line << ": " << e.front().reason;
  ASSERT_EQ(script->scenes.size(), 2u);
  const ReportScene& a = script->scenes[0];
  EXPECT_EQ(a.animation_count, 2);
  EXPECT_EQ(a.animations[0], 21);
  EXPECT_EQ(a.animations[1], 7);
  EXPECT_EQ(a.photo, 15);
  EXPECT_EQ(a.caption.box, 8);
  EXPECT_EQ(a.caption.x, 150);
  EXPECT_EQ(a.caption.y, 90);
  EXPECT_EQ(a.note, "the swap");
  // The title as written, commas and all, each run of blanks one space.
  EXPECT_EQ(a.title, "R&D, at last");
  EXPECT_EQ(a.line, 3);
  EXPECT_EQ(a.text, std::vector<std::string>{"Disk swap!"});
  // D I S K blank S W A P !: lower case reads as upper case.
  EXPECT_EQ(a.codes, (std::vector<uint8_t>{0, 4, 9, 19, 11, 0, 19, 23, 1, 16, 39}));
  const ReportScene& b = script->scenes[1];
  EXPECT_EQ(b.animation_count, 0);
  EXPECT_EQ(b.title, "");
  EXPECT_EQ(b.text, (std::vector<std::string>{"", "I"}));
  EXPECT_EQ(b.codes, (std::vector<uint8_t>{0, 45, 9}));
}

TEST(ReportScript, EveryRuleHasItsMessageAndLine) {
  const std::string font = std::string(": captions use A to Z, 0 to 9, space and .,!?'-:&");
  const std::string ok = "[photo 1; box 6 at 50, 120]\nHELLO\n";
  const std::string example = "[animations 1 2; photo 3; box 4 at 50, 120]";
  struct Case {
    std::string file;
    int line;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"", 0, "no scene: a report has at least one, each a header like " + example + " and its caption's lines"},
      {"# nothing\n\n", 0,
       "no scene: a report has at least one, each a header like " + example + " and its caption's lines"},
      {"HELLO\n" + ok, 1, "text before the first scene header, which reads like " + example},
      {"[photo 1; box 6 at 50, 120\nHELLO\n", 1, "a scene header ends with ']', like " + example},
      {"[photo 1; box 6 at 50, 120; colour 3]\nA\n", 1,
       "\"colour\" is not part of a scene header, which reads like " + example},
      {"[box 6 at 50, 120]\nA\n", 1, "the scene has no photo: add one, like " + example},
      {"[photo 1]\nA\n", 1, "the scene has no caption box: add one, like " + example},
      {"[photo 1; photo 2; box 6 at 50, 120]\nA\n", 1, "the scene names its photo twice"},
      {"[photo 1; box 6 at 50, 120; box 6 at 50, 120]\nA\n", 1, "the scene names its box twice"},
      {"[animation 1; animations 2; photo 1; box 6 at 50, 120]\nA\n", 1, "the scene names its animations twice"},
      {"[photo; box 6 at 50, 120]\nA\n", 1, "photo takes one number, e.g. photo 12"},
      {"[photo -1; box 6 at 50, 120]\nA\n", 1, "photo: \"-1\" is not a number from 0 to 99999"},
      {"[photo 100000; box 6 at 50, 120]\nA\n", 1, "photo: \"100000\" is not a number from 0 to 99999"},
      {"[animations; photo 1; box 6 at 50, 120]\nA\n", 1,
       "animations needs the animations' numbers, e.g. animations 21 7"},
      {"[animations 1 2 3 4; photo 1; box 6 at 50, 120]\nA\n", 1, "a scene plays at most 3 animations, not 4"},
      {"[animation 38; photo 1; box 6 at 50, 120]\nA\n", 1, "there is no animation 38: animations are 1 to 37"},
      {"[animation 0; photo 1; box 6 at 50, 120]\nA\n", 1, "there is no animation 0: animations are 1 to 37"},
      {"[photo 1; box 6 at 50]\nA\n", 1, "box takes its number and where its text starts, e.g. box 4 at 50, 120"},
      {"[photo 1; box 44 at 50, 120]\nA\n", 1, "there is no box 44: boxes are 1 to 43"},
      {"[photo 1; box 0 at 50, 120]\nA\n", 1, "there is no box 0: boxes are 1 to 43"},
      // The box and its frame on the screen: x - 5 >= 0, y - 17 >= 0,
      // x + 5w + 5 <= 319, y + 9h + 8 <= 199 (box 6 is 25 by 1).
      {"[photo 1; box 6 at 4, 120]\nA\n", 1, "box 6 (25 by 1): x is at least 5, not 4"},
      {"[photo 1; box 6 at 50, 16]\nA\n", 1, "box 6 (25 by 1): y is at least 17, not 16"},
      {"[photo 1; box 6 at 190, 120]\nA\n", 1, "box 6 (25 by 1): x is at most 189, not 190"},
      {"[photo 1; box 6 at 50, 183]\nA\n", 1, "box 6 (25 by 1): y is at most 182, not 183"},
      {"[photo 1; box 6 at 50, 120]\n\n\n", 1, "box 6 holds 1 to 2 lines of text, the caption has 0"},
      {"[photo 1; box 6 at 50, 120]\nA\nB\nC\n", 1, "box 6 holds 1 to 2 lines of text, the caption has 3"},
      // A character the font lacks, by itself and its column (a character,
      // not a byte, wide), with the plain letter where there is one.
      {ok + "[photo 1; box 6 at 50, 120]\nA\nHALLO_\n", 5,
       "_ (U+005F) at column 6 has no letter in the show's font" + font},
      {ok + "[photo 1; box 6 at 50, 120]\nAÄ\n", 4,
       "Ä (U+00C4) at column 2 has no letter in the show's font (write A)" + font},
      {ok + "[photo 1; box 6 at 50, 120]\nTEA €\n", 4,
       "€ (U+20AC) at column 5 has no letter in the show's font" + font},
      {ok + "[photo 1; box 6 at 50, 120]\nNO\u00A0BREAK\n", 4,
       "the invisible character U+00A0 at column 3 has no letter in the show's font" + font},
      {ok + "[photo 1; box 6 at 50, 120]\nCAF\xE9\n", 4,
       "byte 0xE9 at column 4 is no UTF-8 character (the file is in another code page?), and no letter of the "
       "show's font" +
           font},
      {ok + "[photo 1; box 6 at 50, 120]\nA\tB\n", 4,
       "a tab at column 2: use spaces (each moves the text 5 pixels right)"},
      {"[photo 1; box 6 at 50, 120]\rHELLO\r", 0,
       "the lines end in CR alone, as an old Mac's did: save the file with LF or CR LF line ends"},
      {ok + "[photo 1; box 6 at 50, 120]\nA\rB\n", 4,
       "a CR (byte 0x0D) at column 2 inside the line: lines end in LF or CR LF"},
      // A title of the scene's own.
      {"[photo 1; box 6 at 50, 120; title]\nA\n", 1, "title needs its words, e.g. title The big screen"},
      {"[photo 1; title A; box 6 at 50, 120; title B]\nA\n", 1, "the scene names its title twice"},
      {"[photo 1; box 6 at 50, 120; title " + std::string(61, 'x') + "]\nA\n", 1,
       "a title has at most 60 characters, this one 61"},
      {"[photo 1; box 6 at 50, 120; title Caf\xE9]\nA\n", 1,
       "title: byte 0xE9 is no UTF-8 character: save the file as UTF-8"},
      // 26 glyphs of M reach column 179, left of the frame at 50 + 5 * 25 + 5
      // = 180; a V first (one pixel wider) takes the last M onto the frame.
      {"[photo 1; box 6 at 50, 120]\nOK\nV" + std::string(25, 'M') + "\n", 3,
       "the line reaches column 180, but box 6 at x 50 has its right frame at column 180: shorten it by 1 pixel(s)"},
      // Binary: a control byte names its line.
      {ok + "HEL\x01LO\n", 3, "byte 0x01 at column 4 is a control character: a script is plain text"},
      {ok.substr(0, 29) + std::string(1, '\0') + "B\n", 2,
       "byte 0x00 at column 2 is a control character: a script is plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScriptErrors e;
    EXPECT_FALSE(ParseReportScript(c.file, e));
    EXPECT_EQ(e, (ScriptErrors{{c.line, c.reason}}));
  }
  // The widest line that fits, and the most lines a box holds (h + 1); a
  // title of 60 characters, which may be UTF-8.
  ScriptErrors e;
  EXPECT_TRUE(ParseReportScript("[photo 1; box 6 at 50, 120]\nA\n" + std::string(26, 'M') + "\n", e));
  EXPECT_EQ(e, ScriptErrors{});
  std::string title;
  for (int k = 0; k < 30; ++k) title += "\xC3\xA9 ";
  title.pop_back();  // 59 characters
  EXPECT_TRUE(ParseReportScript("[photo 1; box 6 at 50, 120; title " + title + "!]\nA\n", e));
  EXPECT_EQ(e, ScriptErrors{});
}

// Every fault of a script is named in one look, each with its line, in the
// order of the file; past kMaxScriptErrors one more line says there are more.
TEST(ReportScript, AllFaultsAreNamedInLineOrder) {
  const std::string font = std::string(": captions use A to Z, 0 to 9, space and .,!?'-:&");
  const std::string file =
      "THE TEXT BEFORE\n"                                  // 1
      "[photo 1; box 6 at 50, 120; colour 3] the first\n"  // 2
      "CAFÉ AU LAIT\tAND ÉCLAIRS\n"                        // 3: one line for É, however often
      "[photo x; box 6 at 50, 120]\n"                      // 4
      "OK\n"                                               // 5
      "[photo 1; box 6 at 50, 120]\n"                      // 6
      "A\x01\n"                                            // 7
      "VMMMMMMMMMMMMMMMMMMMMMMMMM\n"                       // 8: its box holds it as a second line
      "C\n"                                                // 9: a third line: box 6 holds two
      "[box 44 at 50, 120]\n"                              // 10
      "_\n";                                               // 11
  ScriptErrors e;
  EXPECT_FALSE(ParseReportScript(file, e));
  const std::string example = "[animations 1 2; photo 3; box 4 at 50, 120]";
  EXPECT_EQ(e, (ScriptErrors{
                   {1, "text before the first scene header, which reads like " + example},
                   {2, "\"colour\" is not part of a scene header, which reads like " + example},
                   {3, "É (U+00C9) at column 4 has no letter in the show's font (write E)" + font},
                   {3, "a tab at column 13: use spaces (each moves the text 5 pixels right)"},
                   {4, "photo: \"x\" is not a number from 0 to 99999"},
                   {6, "box 6 holds 1 to 2 lines of text, the caption has 3"},
                   {7, "byte 0x01 at column 2 is a control character: a script is plain text"},
                   {8,
                    "the line reaches column 180, but box 6 at x 50 has its right frame at column 180: shorten "
                    "it by 1 pixel(s)"},
                   {10, "there is no box 44: boxes are 1 to 43"},
                   {10, "the scene has no photo: add one, like " + example},
                   {11, "_ (U+005F) at column 1 has no letter in the show's font" + font},
               }));
  // With the set's files: a header that is sound is held to them as well.
  const std::shared_ptr<const ReportScript> none =
      CheckedReportScript("[photo 1; box 6 at 50, 120]\nAÉ\n[photo 5; box 6 at 50, 120]\nB\n",
                          {2 * kPhotoRecordBytes, kAnimationOffsetTable[37] + 1}, e);
  EXPECT_FALSE(none);
  EXPECT_EQ(e, (ScriptErrors{{2, "É (U+00C9) at column 2 has no letter in the show's font (write E)" + font},
                             {3, "there is no photo 5 in KOBRIX01.RVX: it holds photos 0 to 1"}}));

  // 25 lines of a fault each: the first 20, then one line for the rest.
  std::string many = "[photo 1; box 33 at 50, 120]\n";
  for (int k = 0; k < 25; ++k) many += "A_\n";
  EXPECT_FALSE(ParseReportScript(many, e));
  ASSERT_EQ(e.size(), 21u);
  EXPECT_EQ(e[0], (ScriptError{1, "box 33 holds 1 to 7 lines of text, the caption has 25"}));
  for (int k = 1; k < 20; ++k) EXPECT_EQ(e[static_cast<size_t>(k)].line, k + 1);
  EXPECT_EQ(e.back(), (ScriptError{0, "more faults follow line 20; these are the first 20"}));
  // So a file of faults only is read no further than that.
  std::string binary(static_cast<size_t>(kMaxScriptBytes), '\x01');
  for (size_t k = 1; k < binary.size(); k += 2) binary[k] = '\n';
  EXPECT_FALSE(ParseReportScript(binary, e));
  EXPECT_EQ(e.size(), 21u);
}

TEST(ReportScript, BoundsOfTheFile) {
  std::string scene = "[photo 1; box 6 at 50, 120]\nA\n";
  std::string file;
  for (int n = 0; n < kMaxScenes; ++n) file += scene;
  ScriptErrors e;
  const std::optional<ReportScript> most = ParseReportScript(file, e);
  ASSERT_TRUE(most) << e.front().reason;
  EXPECT_EQ(most->scenes.size(), static_cast<size_t>(kMaxScenes));
  // One line for the scenes past the bound, however many.
  EXPECT_FALSE(ParseReportScript(file + scene + scene, e));
  EXPECT_EQ(e, (ScriptErrors{{2 * kMaxScenes + 1, "a report has at most 255 scenes; this is scene 256"}}));

  // Up to the byte bound comments are fine; one byte more is refused.
  std::string big = scene + "#";
  big.resize(static_cast<size_t>(kMaxScriptBytes), 'x');
  EXPECT_TRUE(ParseReportScript(big, e));
  EXPECT_EQ(e, ScriptErrors{});
  big += 'x';
  EXPECT_FALSE(ParseReportScript(big, e));
  EXPECT_EQ(e, (ScriptErrors{{0, "over 1048576 bytes, the most a script may have"}}));
}

TEST(ReportScript, NumbersMustBeInTheSetsFiles) {
  ScriptErrors e;
  const std::optional<ReportScript> script =
      ParseReportScript("[photo 1; box 6 at 50, 120]\nA\n[animations 2 37; photo 77; box 6 at 50, 120]\nB\n", e);
  ASSERT_TRUE(script) << e.front().reason;
  const int64_t demo_animations = kAnimationOffsetTable[37] + 1;
  struct Case {
    ScriptFileSizes sizes;
    ScriptErrors errors;  // none when the set has everything
  };
  const std::string ends = "it ends at byte " + std::to_string(demo_animations - 1) +
                           ", before the animation's offset " + std::to_string(demo_animations - 1);
  const std::vector<Case> cases = {
      {{78 * kPhotoRecordBytes, demo_animations}, {}},
      {{78 * kPhotoRecordBytes - 1, demo_animations},
       {{3, "there is no photo 77 in KOBRIX01.RVX: it holds photos 0 to 76"}}},
      // Each scene that needs more than the file holds.
      {{kPhotoRecordBytes - 1, demo_animations},
       {{1, "there is no photo 1 in KOBRIX01.RVX: it holds no whole photo"},
        {3, "there is no photo 77 in KOBRIX01.RVX: it holds no whole photo"}}},
      // A missing file once, at the first scene that needs it.
      {{-1, demo_animations}, {{1, "photo 1: KOBRIX01.RVX is missing"}}},
      {{78 * kPhotoRecordBytes, demo_animations - 1}, {{3, "there is no animation 37 in KOBRIX02.RVX: " + ends}}},
      {{78 * kPhotoRecordBytes, -1}, {{3, "animation 2: KOBRIX02.RVX is missing"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckReportScriptFiles(*script, c.sizes), c.errors);
}

TEST(ReportScript, LoadedFromTheDataDirectory) {
  testing::TempDir dir;
  std::string error;
  // No REPORT.TXT: the built-in script, whatever the files.
  EXPECT_EQ(LoadReportScript(dir.path(), error), BuiltInReportPointer());
  testing::WriteFile(dir / "KOBRIX01.RVX", std::vector<uint8_t>(2 * kPhotoRecordBytes));
  testing::WriteFile(dir / "KOBRIX02.RVX", std::vector<uint8_t>(static_cast<size_t>(kAnimationOffsetTable[2])));
  const std::string own = "[animation 1; photo 1; box 6 at 50, 120] mine\nOURS\n";
  testing::WriteFile(dir / "REPORT.TXT", std::vector<uint8_t>(own.begin(), own.end()));
  const std::shared_ptr<const ReportScript> script = LoadReportScript(dir.path(), error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->scenes.at(0).note, "mine");
  const std::string bad = "[animation 2; photo 1; box 6 at 50, 120]\nOURS\n";
  testing::WriteFile(dir / "REPORT.TXT", std::vector<uint8_t>(bad.begin(), bad.end()));
  EXPECT_FALSE(LoadReportScript(dir.path(), error));
  EXPECT_EQ(error, (dir / "REPORT.TXT").string() + ":1: there is no animation 2 in KOBRIX02.RVX: it ends at byte " +
                       std::to_string(kAnimationOffsetTable[2]) + ", before the animation's offset " +
                       std::to_string(kAnimationOffsetTable[2]));
  std::filesystem::remove(dir / "REPORT.TXT");
  std::filesystem::create_directory(dir / "REPORT.TXT");
  EXPECT_FALSE(LoadReportScript(dir.path(), error));
  EXPECT_EQ(error, (dir / "REPORT.TXT").string() + ": not a regular file (a directory)");
}

}  // namespace
}  // namespace kobrix
