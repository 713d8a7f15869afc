/*
 * Checks how the words of the command line, and the lines of a settings file, become an Options
 * value or a refusal with a message. Whole command lines go through ParseOptions; key scripts,
 * clock times, frame rates and the settings file's syntax are also tested through their own
 * parsers. Settings are passed in beside the words, so one call decides which of the two counts.
 * Some tests walk OptionTable() instead of naming options, and the last compares the documents
 * with text made from that table. No test depends on another having run.
 */
#include "host/cli/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

#include "host/cli/settings.h"
#include "host/cli/usage.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

TEST(KeyScript, ItemsTimesAndNames) {
  std::vector<ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("1,x@2.5,space,Enter,F12@3,Up,Esc,@", keys, error)) << error;
  // An item without a time takes the time of the item before it, and the first starts at 0: space
  // and Enter follow x to 2.5 s, Up and Esc follow F12 to 3 s. F12 and Up have no character and
  // get code 0. The last item is the key '@' itself, not a time with its key left out.
  const std::vector<std::pair<double, int>> expected = {{0, '1'}, {2.5, 'x'}, {2.5, ' '}, {2.5, 13},
                                                        {3, 0},   {3, 0},     {3, 27},    {3, '@'}};
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].time, static_cast<Ticks>(expected[i].first * kTicksPerSecond)) << i;
    EXPECT_EQ(keys[i].code, expected[i].second) << i;
  }
}

TEST(KeyScript, BadItemsAreNamed) {
  // Times are plain decimal seconds up to an hour.
  for (const char* bad : {"1,Foo", "x@", "x@-1", "x@abc", "F13", "1,,2", "x@1e3", "x@0x10", "x@+5", "x@ 5", "x@1.2.3",
                          "x@.", "x@inf", "x@3600.0000001", "x@3601", "x@99999999999999999999"}) {
    std::vector<ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(bad, keys, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  std::vector<ScriptedKey> keys;
  std::string error;
  ParseKeyScript("1,Foo@3", keys, error);
  // The message must hold the whole item with its time, not only the key's name.
  EXPECT_NE(error.find("Foo@3"), std::string::npos);
}

TEST(KeyScript, TimesAreExactToTheTickUpToAnHour) {
  std::vector<ScriptedKey> keys;
  std::string error;
  // The items are out of order on purpose: the keys come back sorted by time, so a@3600 is first
  // in the text and last in the list. A missing digit on one side of the point is fine (.5 and
  // 7.), while the lone point in the test above is refused.
  ASSERT_TRUE(ParseKeyScript("a@3600,b@.5,c@7.,d@0.000001,e@1.123456789999", keys, error)) << error;
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].time, 1);                        // d: 0.5035 ticks, rounded
  EXPECT_EQ(keys[1].time, kTicksPerSecond / 2);      // b
  EXPECT_EQ(keys[2].time, kTicksPerSecond + 62160);  // e: 0.123456789 s is 62160.49 ticks
  EXPECT_EQ(keys[3].time, 7 * kTicksPerSecond);      // c
  EXPECT_EQ(keys[4].time, 3600 * kTicksPerSecond);   // a
  ParseKeyScript("x@4000", keys, error);
  // A time over the limit is answered with the limit itself, so that the user sees what is
  // allowed.
  EXPECT_NE(error.find("3600"), std::string::npos) << error;
}

TEST(Clock, ParsesHoursToHundredths) {
  Ticks t;
  std::string error;
  ASSERT_TRUE(ParseClock("00:00:55", t, error));
  EXPECT_EQ(t, 55 * kTicksPerSecond);
  ASSERT_TRUE(ParseClock("23:59:59.99", t, error));
  // The last hundredth of a day: 86399 whole seconds and 99 hundredths. Counting in whole
  // hundredths keeps the expected value exact, with no floating point.
  EXPECT_EQ(t, (86399 * 100 + 99) * kTicksPerHundredth);
  ASSERT_TRUE(ParseClock("01:02:03.5", t, error));
  // A single digit after the point means tenths: .5 is 50 hundredths, not 5. The rest is 3600 + 2
  // * 60 + 3 = 3723 seconds.
  EXPECT_EQ(t, (3723 * 100 + 50) * kTicksPerHundredth);
  // Hours stop at 23 and minutes at 59, all three fields are needed, and a third decimal is
  // refused rather than rounded.
  for (const char* bad : {"24:00:00", "1:2", "00:60:00", "00:00:00.123", "aa:00:00", ""}) {
    EXPECT_FALSE(ParseClock(bad, t, error)) << bad;
  }
}

TEST(Options, ParsesAndRejects) {
  std::string error;
  const char* good[] = {"kobrix", "--headless", "--keys", "1,2,1", "--trace", "t.txt", "--dump", "d",
                        "--dump-frames", "0,5-7", "--data", "x", "--clock", "00:00:10"};
  // The count is given by hand and must match the array above: a smaller one would leave the last
  // words unread, a larger one would read past the end.
  auto o = ParseOptions(14, good, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->run.keys.size(), 3u);
  // "0,5-7" is frame 0 and the closed range 5 to 7, so 6 is inside and 4 falls in the gap.
  EXPECT_TRUE(o->outputs.dump_frames.Contains(6));
  EXPECT_FALSE(o->outputs.dump_frames.Contains(4));
  EXPECT_EQ(o->run.data_dir, "x");

  // Besides unknown names and values, this has an option whose value is missing, --dump-frames
  // without the --dump it belongs to, half a window size, and a range that runs backwards.
  const std::vector<std::vector<const char*>> bad = {
      {"kobrix", "--bogus"},           {"kobrix", "--keys"},          {"kobrix", "--keys", "Nope"},
      {"kobrix", "--dump-frames", "1"}, {"kobrix", "--scale", "blur"}, {"kobrix", "--window", "10x"},
      {"kobrix", "--dump", "d", "--dump-frames", "5-2"}, {"kobrix", "--renderer", "opengl"}};
  for (const auto& args : bad) {
    error.clear();
    EXPECT_FALSE(ParseOptions(static_cast<int>(args.size()), args.data(), error)) << args[1];
    EXPECT_FALSE(error.empty());
  }
  error.clear();
  const char* named[] = {"kobrix", "--bogus"};
  ParseOptions(2, named, error);
  EXPECT_NE(error.find("--bogus"), std::string::npos);
}

TEST(Options, GnuForms) {
  std::string error;
  // Values after '=' or as the next word, unique prefixes.
  const char* args[] = {"kobrix", "--data=d1", "--keys", "2,2,1", "--window=640x480", "--rend=cpu", "--version"};
  auto o = ParseOptions(7, args, error);
  ASSERT_TRUE(o) << error;
  // "--rend" is enough because only one option starts that way; "--d" below is refused because
  // --data and --dump both do.
  EXPECT_EQ(o->window.renderer, RendererChoice::Cpu);
  EXPECT_EQ(o->run.data_dir, "d1");
  EXPECT_EQ(o->run.keys.size(), 3u);
  EXPECT_EQ(o->window.window_width, 640);
  EXPECT_TRUE(o->version);
  const char* prefix[] = {"kobrix", "--head"};
  o = ParseOptions(2, prefix, error);
  ASSERT_TRUE(o) << error;
  // The prefix must resolve to the full option before the kind of run is chosen, or this would be
  // a run in the window.
  EXPECT_EQ(o->kind, kHeadlessRun);

  // Each error names what was typed.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<const char*>, std::string>>{
           {{"kobrix", "--d"}, "ambiguous option '--d'"},
           {{"kobrix", "--help=yes"}, "option '--help' takes no value"},
           {{"kobrix", "--data"}, "option '--data' needs a value"},
           {{"kobrix", "-q"}, "unknown option '-q'"},
           {{"kobrix", "--headless", "stray"}, "unexpected argument 'stray'"},
           {{"kobrix", "--keys=1,Foo"}, "'Foo'"},
           {{"kobrix", "--trace", "a", "--trace=b"}, "option '--trace' given twice"},
           {{"kobrix", "--headless", "--head"}, "option '--headless' given twice"},
           {{"kobrix", "-h", "--help"}, "option '--help' given twice"},
           {{"kobrix", "--trace="}, "option '--trace' needs a file name"},
           {{"kobrix", "--audio", ""}, "option '--audio' needs a file name"},
           {{"kobrix", "--dump="}, "option '--dump' needs a directory"},
           {{"kobrix", "--data="}, "option '--data' needs a directory"}}) {
    // Cleared before each case, so that a message left by the previous one cannot satisfy the
    // search below. The repeated-option cases also show that repeats are found after a prefix or
    // short form is resolved: "--head" after "--headless", and "--help" after "-h", count as the
    // same option.
    error.clear();
    EXPECT_FALSE(ParseOptions(static_cast<int>(args.size()), args.data(), error)) << message;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST(Options, CaptureRatesSizesAndCombinations) {
  // A rate is kept as a fraction in lowest terms: 59.94 is 5994/100, which reduces to 2997/50. A
  // fraction that is already reduced, such as 30000/1001, comes back as it was typed. Both ends of
  // the range, 1 and 1000, are allowed.
  for (const auto& [text, num, den] : std::vector<std::tuple<const char*, int, int>>{
           {"60", 60, 1}, {"59.94", 2997, 50}, {"30000/1001", 30000, 1001}, {"1", 1, 1}, {"1000", 1000, 1}}) {
    int n = 0, d = 0;
    EXPECT_TRUE(ParseFrameRate(text, n, d)) << text;
    EXPECT_EQ(n, num) << text;
    EXPECT_EQ(d, den) << text;
  }
  // Below one frame a second, a wait of the show would last minutes in the file.
  for (const char* bad : {"0", "1001", "60/0", "0/5", "abc", "-5", "", ".", "1/2/3", "1e2", "0.0000001", "60fps", "0.5",
                          "1/1000000", "999/1000"}) {
    int n = 0, d = 0;
    EXPECT_FALSE(ParseFrameRate(bad, n, d)) << bad;
  }

  std::string error;
  const char* good[] = {"kobrix", "--capture", "x.MKV", "--capture-size", "320x200", "--fps", "59.94", "--keys", "2"};
  // The upper-case ending shows that .MKV is accepted as .mkv is, while the name itself is kept as
  // typed.
  auto o = ParseOptions(9, good, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->capture.capture_file, "x.MKV");
  EXPECT_EQ(o->capture.capture_width, 320);
  EXPECT_EQ(o->capture.capture_height, 200);
  EXPECT_EQ(o->capture.fps_num, 2997);
  EXPECT_EQ(o->capture.fps_den, 50);

  // These rules join several options, so they must hold in whatever order the words come: --crf is
  // typed before the --capture whose .mkv ending rules it out. Only the part of the message that
  // matters is searched for, which leaves the rest of its wording free to change.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<const char*>, std::string>>{
           {{"kobrix", "--capture", "x.avi"}, ".mp4 or .mkv"},
           {{"kobrix", "--capture", "x.mp4", "--capture-size", "321x240"}, "bad capture size '321x240'"},
           {{"kobrix", "--capture", "x.mp4", "--capture-size", "320x"}, "bad capture size"},
           {{"kobrix", "--crf", "20", "--capture", "x.mkv"}, "--crf is for .mp4"},
           {{"kobrix", "--capture", "x.mp4", "--crf", "52"}, "bad crf '52'"},
           // Lossless H.264 is beyond the profile players take; a lossless capture is an .mkv.
           {{"kobrix", "--capture", "x.mp4", "--crf", "0"}, "bad crf '0' (want 1 to 51"},
           {{"kobrix", "--headless", "--audio-rate", "22050"}, "--audio-rate in a headless run needs --audio FILE"},
           {{"kobrix", "--headless", "--volume", "50"}, "--volume in a headless run needs --audio FILE"},
           {{"kobrix", "--start-at", "5"}, "--start-at needs --keys"},
           // Lists and loops: each entry and round is a run of its own.
           {{"kobrix", "--playlist", "l.txt", "--data", "d"},
            "--data is not for --playlist, whose entries are runs of their own with their own data"},
           {{"kobrix", "--headless", "--playlist", "l.txt", "--chapters", "c.txt"}, "--chapters is not for --playlist"},
           {{"kobrix", "--capture", "x.mkv", "--playlist", "l.txt", "--dump", "d", "--dump-frames", "1"},
            "--dump is not for --playlist"},
           {{"kobrix", "--archive", "a", "--playlist", "l.txt"}, "--archive is not for --playlist"},
           {{"kobrix", "--loop", "--keys", "2,2"}, "--loop needs the menu's answers, for example --keys 2,2,1"},
           {{"kobrix", "--loop", "--keys", "2,2,1", "--start-at", "5"}, "--start-at is not for --loop"}}) {
    error.clear();
    EXPECT_FALSE(ParseOptions(static_cast<int>(args.size()), args.data(), error)) << message;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST(Options, PartsAndTheirTextFiles) {
  // Only the "scene:" form carries a number; for the other two kinds the scene must stay 0. A bare
  // number is a time in seconds.
  for (const auto& [where, kind, scene] : std::vector<std::tuple<const char*, StartPoint::Kind, int>>{
           {"scene:5", StartPoint::Kind::Scene, 5}, {"closing", StartPoint::Kind::Closing, 0},
           {"95.5", StartPoint::Kind::Time, 0}}) {
    std::string error;
    const char* args[] = {"kobrix", "--keys", "2,2,1", "--start-at", where};
    auto o = ParseOptions(5, args, error);
    // The optional is tested together with the result, because the lines below dereference both.
    ASSERT_TRUE(o && o->live.start_at) << where << ": " << error;
    EXPECT_EQ(o->live.start_at->kind, kind) << where;
    EXPECT_EQ(o->live.start_at->scene, scene) << where;
  }
  std::string error;
  const char* files[] = {"kobrix", "--headless", "--subtitles", "c.VTT", "--chapters", "c.txt"};
  // The file endings are checked without regard to case, as for captures, and the name keeps its
  // capitals.
  auto o = ParseOptions(6, files, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->outputs.subtitles_file, "c.VTT");
  EXPECT_EQ(o->outputs.chapters_file, "c.txt");

  // Scenes count from 1, so scene:0 is refused. The two --subtitles cases fail for different
  // reasons: a wrong ending in a headless run, and a good ending in a run in the window, which
  // does not take the option at all.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<const char*>, std::string>>{
           {{"kobrix", "--keys", "2", "--start-at", "scene:0"}, "bad start 'scene:0'"},
           {{"kobrix", "--keys", "2", "--start-at", "scene:x"}, "bad start 'scene:x'"},
           {{"kobrix", "--keys", "2", "--start-at", "opening"}, "bad start 'opening'"},
           // A start past an hour names the limit, as the key script's times do.
           {{"kobrix", "--keys", "2", "--start-at", "3601"}, "bad start '3601' (want seconds from 0 to 3600"},
           {{"kobrix", "--headless", "--subtitles", "c.txt"}, "--subtitles wants a file ending in .srt"},
           {{"kobrix", "--subtitles", "c.srt"}, "option '--subtitles' is not used by a run in the window"},
           {{"kobrix", "--headless", "--chapters="}, "option '--chapters' needs a file name"}}) {
    error.clear();
    EXPECT_FALSE(ParseOptions(static_cast<int>(args.size()), args.data(), error)) << message;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// Named answers are typed where their questions come: right after the key
// that answered the question before, so that the menu reads them as it
// would read --keys.
TEST(Options, NamedAnswersJoinTheKeyScriptWhereTheirQuestionsCome) {
  // Writes the keys as "character@milliseconds" so that a whole script compares as one string. The
  // division is on whole numbers: a key at 1.5 s gives 1500.
  const auto script = [](const std::vector<ScriptedKey>& keys) {
    std::string out;
    for (const ScriptedKey& k : keys) {
      if (!out.empty()) out += ',';
      out += static_cast<char>(k.code);
      out += '@' + std::to_string(k.time * 1000 / kTicksPerSecond);
    }
    return out;
  };
  // The menu asks for speed, then video, then mood, and the order of the options on the command
  // line does not change that. Names become the digits the menu reads: vesa is 1 and vga is 2. In
  // the third case x answers nothing, the 2 at 1.5 s answers the speed, and the two named answers
  // are put right behind it, before y.
  for (const auto& [args, joined] : std::vector<std::pair<std::vector<const char*>, std::string>>{
           {{"--speed", "2", "--video", "vga", "--mood", "1"}, "2@0,2@0,1@0"},
           {{"--video", "vesa", "--mood", "3", "--speed", "1"}, "1@0,1@0,3@0"},
           // The script answers the first question at 1.5 s: the rest come then.
           {{"--keys", "x@1,2@1.5,y@4", "--video", "vga", "--mood", "2"}, "x@1000,2@1500,2@1500,2@1500,y@4000"},
           // With the video answered by name, the script's '3' (which that question drops) answers the mood.
           {{"--keys", "2,3", "--video", "vga"}, "2@0,2@0,3@0"},
           // Keys for the report come after the named answers.
           {{"--keys", "a@30", "--speed", "3", "--video", "vga", "--mood", "2"}, "3@0,2@0,2@0,a@30000"},
           {{"--speed", "2"}, "2@0"}}) {
    // Headless, so that the cases below need only the options that answer the menu.
    std::vector<const char*> argv = {"kobrix", "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    const auto o = ParseOptions(static_cast<int>(argv.size()), argv.data(), error);
    ASSERT_TRUE(o) << joined << ": " << error;
    EXPECT_EQ(script(o->run.keys), joined);
  }
  // An answer may come from --keys or by name but not from both, and a named one needs the
  // questions before it answered. In "x,1" the x is passed over and the 1 is taken as the speed,
  // which then clashes with --speed. In "--keys 2 --mood 1" the 2 answers the speed, so it is the
  // video question that is still open.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<const char*>, std::string>>{
           {{"--keys", "2,2,1", "--mood", "3"},
            "--mood and --keys both answer the menu's mood question (--keys answers it with '1')"},
           {{"--keys", "x,1", "--speed", "3"}, "--speed and --keys both answer the menu's speed question"},
           {{"--mood", "3"}, "--mood needs the menu's speed question answered before it: give --speed too"},
           {{"--speed", "1", "--mood", "3"}, "--mood needs the menu's video question answered"},
           {{"--keys", "2", "--mood", "1"}, "--mood needs the menu's video question answered"},
           {{"--speed", "4"}, "bad speed '4' (want 1 slow, 2 normal or 3 fast"},
           {{"--video", "svga"}, "bad video 'svga' (want vesa"},
           {{"--mood", "0"}, "bad mood '0' (want 1, 2 or 3"}}) {
    std::vector<const char*> argv = {"kobrix", "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    EXPECT_FALSE(ParseOptions(static_cast<int>(argv.size()), argv.data(), error)) << message;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// A value is quoted as one line: control characters escaped, a long one cut,
// never inside a character.
TEST(Options, ValuesInMessagesStayOnOneLine) {
  const std::string long_value(500, 'x');
  // The first é is the 60th character but takes bytes 60 and 61. It must be kept whole and the
  // second one dropped; stopping at byte 60 would leave half a character in the message.
  const std::string accents = std::string(59, 'a') + "\xc3\xa9\xc3\xa9";  // "éé" across the cut
  std::string not_utf8(60, 'a'), not_utf8_shown = "'";
  // Three continuation bytes after the 60 letters are the most a UTF-8 character can have after
  // its first byte, so the search for a character's end has to give up there and cut.
  not_utf8_shown.append(60, 'a').append("\xbc\xbc\xbc...'");
  not_utf8.append(500, '\xbc');
  for (const auto& [value, shown] : std::vector<std::pair<std::string, std::string>>{
           {"linear\n--headless\n--keys\n2,2,1", "'linear\\n--headless\\n--keys\\n2,2,1'"},
           {"a\tb\x1b[2J", "'a\\tb\\x1b[2J'"},
           {long_value, std::string("'").append(60, 'x').append("...'")},
           {accents, std::string("'").append(59, 'a').append("\xc3\xa9...'")},
           // Not UTF-8: continuation bytes without end (a fuzzer's find) are cut all the same.
           {not_utf8, not_utf8_shown}}) {
    std::string error;
    const char* args[] = {"kobrix", "--interpolation", value.c_str()};
    EXPECT_FALSE(ParseOptions(3, args, error));
    // Compared whole, not searched for, so that a stray newline or an extra byte anywhere in the
    // message fails the test.
    EXPECT_EQ(error, "bad interpolation " + shown + " (want none, linear, cubic or sinc)");
  }
}

// Over the whole option table and every kind of run: an option acts (it
// changes what that kind's host is given) or is refused with one line that
// names it and the kind. A new option falls under this without a new test.
TEST(OptionTable, EachOptionActsOrIsRefusedInEveryKindOfRun) {
  // The words that make a run of each kind. The page has none, since it is chosen by the last
  // argument of ParseOptions and not by an option.
  const struct {
    RunKind kind;
    std::vector<std::string> args;
    bool page;
  } kinds[] = {{kWindowRun, {}, false},
               {kHeadlessRun, {"--headless"}, false},
               {kCaptureRun, {"--capture", "x.mp4"}, false},
               {kPageRun, {}, true}};
  // What each kind's host is given (the top-level flags are read before any host runs).
  const auto given = [](RunKind kind, const Options& o) {
    const Options d;
    // The page's program is handed only what PageOptions keeps: an option
    // marked as acting there that it drops acts nowhere on the page.
    if (kind == kPageRun) return !(PageOptions(o) == PageOptions(d));
    // The run's own options count for the window, headless and capture kinds alike. The window and
    // live groups count only in the window, the output files only in headless and capture runs,
    // and the capture group only in a capture.
    bool differs = o.help != d.help || o.version != d.version || o.headless != d.headless || !(o.run == d.run);
    if (kind == kWindowRun) differs |= !(o.window == d.window) || !(o.live == d.live);
    if (kind == kHeadlessRun || kind == kCaptureRun) differs |= !(o.outputs == d.outputs);
    if (kind == kCaptureRun) differs |= !(o.capture == d.capture);
    return differs;
  };
  // Options that only act beside another one.
  const auto partner = [](const std::string& name, RunKind kind) -> std::vector<std::string> {
    if (name == "dump") return {"--dump-frames", "1"};
    if (name == "dump-frames") return {"--dump", "d"};
    if (name == "start-at") return {"--keys", "2"};
    if (name == "loop") return {"--keys", "2,2,1"};
    // A named answer needs the questions before it answered.
    if (name == "video") return {"--speed", "2"};
    if (name == "mood") return {"--speed", "2", "--video", "vga"};
    if ((name == "audio-rate" || name == "volume" || name == "loudness") && kind == kHeadlessRun) {
      return {"--audio", "a.wav"};
    }
    return {};
  };
  // The argv pointers point into words, which therefore has to outlive the call.
  const auto parse = [](const std::vector<std::string>& words, bool page, std::string& error) {
    std::vector<const char*> argv = {"kobrix"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), error, page);
  };
  for (const OptionSpec& spec : OptionTable()) {
    // A flag has neither a value nor an example; an option with a value must have both, because
    // the example is what this test and the settings test pass to it.
    ASSERT_EQ(spec.value == nullptr, spec.example == nullptr) << spec.name;
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string("--") + spec.name + " in " + RunKindName(k.kind));
      std::vector<std::string> args = k.args;
      if (!args.empty() && args[0] == std::string("--") + spec.name) continue;  // what makes the kind
      // The other way to a capture, refused beside --capture (its own case in the capture tests).
      if (k.kind == kCaptureRun && spec.name == std::string("archive")) continue;
      for (const std::string& w : partner(spec.name, k.kind)) args.push_back(w);
      std::string error;
      // Parsed first without the option, to tell a refusal of the partner from a refusal of the
      // option itself.
      const auto without = parse(args, k.page, error);
      if (!without) continue;  // its partner is refused there: so is it, by the partner's own case
      args.push_back(std::string("--") + spec.name);
      if (spec.example) args.push_back(spec.example);
      const auto with = parse(args, k.page, error);
      if (with && with->kind != k.kind) {
        // It chooses another kind of run (--headless, --capture): one where it acts.
        EXPECT_TRUE(spec.acts_in & with->kind);
        continue;
      }
      if (spec.acts_in & k.kind) {
        ASSERT_TRUE(with) << error;
        EXPECT_TRUE(given(k.kind, *with)) << "accepted, but what the host is given is unchanged";
      } else {
        ASSERT_FALSE(with);
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // Position 0 means that the message starts with this text, so nothing may be put before
        // the option's name.
        EXPECT_EQ(error.find("option '--" + std::string(spec.name) + "' is not used by " + RunKindName(k.kind)), 0u)
            << error;
      }
    }
  }
}

// The settings file: each line acts as its option would on the command line,
// or is refused there as on the command line, named with the file and line.
// Over the whole table: a new option falls under it without a new test.
TEST(Settings, EachOptionActsOrIsRefusedInTheWindowsSettings) {
  const auto parse = [](const std::vector<const char*>& words, const std::vector<Setting>& lines, std::string& error) {
    std::vector<const char*> argv = {"kobrix"};
    argv.insert(argv.end(), words.begin(), words.end());
    // The path is only a label for the messages here: the lines are passed in already split, so no
    // file has to exist.
    const Settings settings{"/home/u/.config/kobrix/kobrix.conf", lines};
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), error, false, &settings);
  };
  for (const OptionSpec& spec : OptionTable()) {
    const std::string name = spec.name;
    SCOPED_TRACE(name);
    std::vector<const char*> partner;
    // The partners are given as command-line words while the tested option stands in the settings,
    // so the rules that join two options are also checked across the two sources.
    if (name == "start-at") partner = {"--keys", "2"};
    if (name == "video") partner = {"--speed", "2"};
    if (name == "mood") partner = {"--speed", "2", "--video", "vga"};
    if (name == "loop") partner = {"--keys", "2,2,1"};
    std::string error;
    // The baseline has the same partner but no settings, so a difference from it can only come
    // from the one line under test.
    const auto without = parse(partner, {}, error);
    ASSERT_TRUE(without) << error;
    // A flag has no example, so it is switched on with "yes". The line number 3 differs from the
    // setting's place in the list, which shows that messages use the stored number.
    const auto with = parse(partner, {{3, name, spec.value ? spec.example : "yes"}}, error);
    // These choose the kind of run, only print something, or concern the settings file itself.
    // They get a message of their own, even where acts_in would allow them in the window.
    const bool command_line_only =
        name == "help" || name == "version" || name == "headless" || name == "capture" || name == "no-config";
    if (command_line_only) {
      ASSERT_FALSE(with);
      std::string expected = "/home/u/.config/kobrix/kobrix.conf:3: '";
      expected += name;
      expected += "' belongs on the command line, not in the settings file";
      EXPECT_EQ(error, expected);
    } else if (spec.acts_in & kWindowRun) {
      ASSERT_TRUE(with) << error;
      EXPECT_FALSE(*with == *without) << "accepted, but nothing changed";
      EXPECT_EQ(with->kind, kWindowRun);
    } else {
      ASSERT_FALSE(with);
      std::string expected = "/home/u/.config/kobrix/kobrix.conf:3: option '";
      expected += name;
      expected += "' is not used by a run in the window";
      EXPECT_EQ(error.find(expected), 0u) << error;
    }
  }
}

TEST(Settings, TheCommandLineWins) {
  const auto parse = [](const std::vector<const char*>& words, const std::vector<Setting>& lines, std::string& error) {
    std::vector<const char*> argv = {"kobrix"};
    argv.insert(argv.end(), words.begin(), words.end());
    const Settings settings{"k.conf", lines};
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), error, false, &settings);
  };
  std::string error;
  // A flag with an empty value is on, as loop shows, and "no" leaves it off, as for fullscreen.
  // The three named answers here together cover the whole menu, which loop needs.
  const std::vector<Setting> party = {{1, "window", "640x480"}, {2, "speed", "2"}, {3, "video", "vga"},
                                      {4, "mood", "1"},         {5, "loop", ""},   {6, "volume", "40"},
                                      {7, "fullscreen", "no"}};
  auto o = parse({}, party, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->window.window_width, 640);
  EXPECT_TRUE(o->window.loop);
  EXPECT_FALSE(o->window.fullscreen);
  EXPECT_EQ(o->run.volume, 40);
  EXPECT_TRUE(AnswersWholeMenu(o->run.keys));
  // The command line's size, keys and answers over the file's; its answers
  // for the questions the command line does not answer still count.
  o = parse({"--window", "800x600", "--keys", "3"}, party, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->window.window_width, 800);
  ASSERT_EQ(o->run.keys.size(), 3u);
  EXPECT_EQ(o->run.keys[0].code, '3');
  // Here the keys are in the file and the names on the command line. Both on one command line
  // would be refused as answering twice; across the two sources the file's script gives way whole,
  // its space at 30 s included, which leaves three keys and not four.
  o = parse({"--mood", "3", "--speed", "1", "--video", "vesa"}, {{1, "keys", "2,2,1,space@30"}}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->run.keys.size(), 3u);
  // Typed together these two are refused, but --data on the command line sets the file's playlist
  // aside without an error.
  o = parse({"--data", "d"}, {{1, "playlist", "list.txt"}}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->run.playlist.empty());

  // The place comes first in each message, and for a repeated option it is the second line, 5,
  // that is named. The options have no leading dashes here, as they are written in the file.
  for (const auto& [lines, message] : std::vector<std::pair<std::vector<Setting>, std::string>>{
           {{{4, "tempo", "3"}}, "k.conf:4: unknown option 'tempo'"},
           {{{2, "volume", "40"}, {5, "volume", "50"}}, "k.conf:5: option 'volume' set twice"},
           {{{1, "volume", "400"}}, "k.conf:1: bad volume '400' (want 0 to 100)"},
           {{{1, "loop", "maybe"}}, "k.conf:1: option 'loop' is yes or no, not 'maybe'"},
           {{{1, "window", ""}}, "k.conf:1: option 'window' needs a value ('window = 800x600')"},
           {{{1, "dump-frames", "1"}}, "k.conf:1: option 'dump-frames' is not used by a run in the window"}}) {
    error.clear();
    EXPECT_FALSE(parse({}, lines, error)) << message;
    EXPECT_EQ(error.find(message), 0u) << error;
  }
}

TEST(Settings, TheFileIsOptionEqualsValueLines) {
  testing::TempDir dir;
  const auto file = dir / "kobrix.conf";
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // ReadSettings opens the file. Binary mode keeps the \r\n endings as they are given.
  const auto write = [&](const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
  Settings settings;
  std::string error;
  // A settings file that does not exist is no error: it reads as one without lines.
  EXPECT_TRUE(ReadSettings(dir / "none.conf", settings, error));
  EXPECT_TRUE(settings.lines.empty());
  // One text with the variations that are allowed: a byte order mark, a comment, both line
  // endings, an empty line, spaces and a tab around the parts, a flag alone, a name with its
  // dashes, and a value with a space inside.
  write("\xEF\xBB\xBF# the party\r\n\n  window = 1280x960  \r\nloop\n--mood=2\n\tscreenshot-dir = /srv/my shots\n");
  ASSERT_TRUE(ReadSettings(file, settings, error)) << error;
  ASSERT_EQ(settings.lines.size(), 4u);
  EXPECT_EQ(settings.lines[0].line, 3);
  EXPECT_EQ(settings.lines[0].name, "window");
  EXPECT_EQ(settings.lines[0].value, "1280x960");
  EXPECT_EQ(settings.lines[1].name, "loop");
  EXPECT_EQ(settings.lines[1].value, "");
  EXPECT_EQ(settings.lines[2].name, "mood");
  EXPECT_EQ(settings.lines[3].value, "/srv/my shots");
  // An equals sign promises a value, so "volume =" is refused here, while "loop" alone was
  // accepted above. Whether a bare name needs a value is left to ParseOptions, which knows the
  // option.
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"window = 640x480\nWindow Size: big\n",
            ":2: want 'option = value' with an option's name, not 'Window Size: big'"},
           {"# ok\nvolume =\n", ":2: 'volume =' has no value"},
           {"= 3\n", ":1: want 'option = value' with an option's name, not '= 3'"}}) {
    write(text);
    error.clear();
    EXPECT_FALSE(ReadSettings(file, settings, error)) << text;
    std::string expected = file.string();
    expected += message;
    EXPECT_EQ(error, expected);
  }
}

// The README's option list and the manual pages' OPTIONS are the option
// table's text. KOBRIX_WRITE_OPTION_DOCS=1 writes them from it instead.
TEST(OptionTable, TheReadmeAndManualPagesDescribeItAsHelpDoes) {
  // A file that cannot be opened gives an empty string, and the first ASSERT on its contents then
  // fails.
  const auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // Each file's part from the line that starts with `from` (the first after
  // `after`) up to the line that starts with `to`.
  const struct {
    const char* file;
    const char* after;
    const char* from;
    bool from_included;
    const char* to;
    std::string text;
  } parts[] = {{"README.md", "## Options and keys\n", "```\n", false, "```\n", UsageGroups(true)},
               {"docs/kobrix.1", ".SH OPTIONS\n", ".SS ", true, ".SH ", ManOptions()},
               {"docs/kobrix-capture.1", ".SH OPTIONS\n", ".", true, ".SH ", CaptureManOptions()}};
  // Only whether the variable is set matters, not its value: even an empty one or 0 makes the test
  // write.
  const bool write = std::getenv("KOBRIX_WRITE_OPTION_DOCS") != nullptr;
  for (const auto& p : parts) {
    SCOPED_TRACE(p.file);
    const std::filesystem::path file = testing::SourceDir() / p.file;
    std::string doc = read(file);
    const size_t after = doc.find(p.after);
    ASSERT_NE(after, std::string::npos);
    // Looks at line starts only, so from has to be the start of a line; text in the middle of a
    // line does not match.
    const auto line_at = [&](const char* start, size_t from) {
      for (size_t at = from; at < doc.size(); at = doc.find('\n', at) + 1) {
        if (doc.compare(at, std::strlen(start), start) == 0) return at;
        // Without this stop, npos + 1 would wrap to 0 and the loop would begin again at the top of
        // the file.
        if (doc.find('\n', at) == std::string::npos) break;
      }
      return std::string::npos;
    };
    // The text in after ends with a newline, so the search starts at the beginning of the next
    // line.
    size_t begin = line_at(p.from, after + std::strlen(p.after));
    ASSERT_NE(begin, std::string::npos);
    // Steps over the opening fence of the README's block. The closing fence is the same text, so
    // without this the search for the end would find the opening one and give an empty part.
    if (!p.from_included) begin += std::strlen(p.from);
    const size_t end = line_at(p.to, begin);
    ASSERT_NE(end, std::string::npos);
    // Only the part between the two marks is replaced; the rest of the document is written back
    // unchanged, and nothing is compared in this mode.
    if (write) {
      doc.replace(begin, end - begin, p.text);
      std::ofstream(file, std::ios::binary) << doc;
      continue;
    }
    EXPECT_EQ(doc.substr(begin, end - begin), p.text)
        << "run the test with KOBRIX_WRITE_OPTION_DOCS=1 to write it from the option table";
  }
}

}  // namespace
}  // namespace kobrix
