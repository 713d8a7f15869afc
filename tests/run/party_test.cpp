// The party's options as a user runs them, headless: the menu's answers by
// name, and a playlist of data sets played one after the other.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/show/show_testing.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::TempDir;

struct Result {
  int code = -1;
  std::string err;
};

std::string Slurp(const std::filesystem::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Quoted(const std::filesystem::path &p) {
  std::string q(1, '\'');
  q += p.string();
  q += '\'';
  return q;
}

Result Kobrix(const std::string &args) {
  TempDir io;
  const std::string cmd =
      Quoted(testing::KobrixBinary()) + " " + args + " >/dev/null 2>" + Quoted(io / "err") + " </dev/null";
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(io / "err")};
}

// A headless run's trace of the demo set with these options.
std::string TraceOf(const std::string &options, int expected_code = 0) {
  TempDir dir;
  const Result r =
      Kobrix("--headless --data " + Quoted(testing::DemoData()) + " --trace " + Quoted(dir / "t.txt") + " " + options);
  EXPECT_EQ(r.code, expected_code) << options << ": " << r.err;
  return Slurp(dir / "t.txt");
}

TEST(NamedAnswers, GiveTheTraceOfTheKeysTheyStandFor) {
  for (const auto &[named, keys, code] : std::vector<std::tuple<std::string, std::string, int>>{
           {"--speed 2 --video vga --mood 1", "--keys 2,2,1", 0},
           // The VESA path's last text waits for a key the script does not
           // have.
           {"--mood 3 --video vesa --speed 1", "--keys 1,1,3", 2},
           // The first answer typed late: the others come with it.
           {"--keys 3@1.5 --video vga --mood 2", "--keys 3@1.5,2@1.5,2@1.5", 0},
           // Without VESA the show ends after the menu, as with the keys.
           {"--speed 2 --video vesa --mood 2 --no-vesa", "--keys 2,1,2 --no-vesa", 0}}) {
    SCOPED_TRACE(named);
    const std::string by_name = TraceOf(named, code);
    EXPECT_NE(by_name.find(" key "), std::string::npos) << by_name.substr(0, 300);
    EXPECT_TRUE(by_name == TraceOf(keys, code)) << "the traces of " << named << " and " << keys << " differ";
  }
}

// Two data sets beside a list: one with a report of its own, one scene long,
// and the demo set with the built-in one.
class Playlist : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "own set");
    own_ = testing::CopyOfDemoData(dir_ / "own set");
    const std::string report = "[photo 6; box 34 at 100, 120] the big screen\nTHE BIG SCREEN WENT UP.\n";
    testing::WriteFile(own_ / "REPORT.TXT", std::vector<uint8_t>(report.begin(), report.end()));
  }
  void List(const std::string &text) {
    testing::WriteFile(dir_ / "list.txt", std::vector<uint8_t>(text.begin(), text.end()));
  }
  TempDir dir_;
  std::filesystem::path own_;
};

// One trace: each entry's round line, then its lines as a run of its own
// with the same keys would write them; each entry with its own answers or
// the command line's; directories relative to the list.
TEST_F(Playlist, PlaysEachEntryInTurnInOneTrace) {
  std::filesystem::create_directories(dir_ / "sets");
  std::filesystem::create_symlink(testing::DemoData(), dir_ / "sets" / "demo");
  List("# the party's list\n\n\"own set\"  speed=3 video=vga mood=2\r\n  sets/demo\n");
  const Result r =
      Kobrix("--headless --keys 2,2,1 --playlist " + Quoted(dir_ / "list.txt") + " --trace " + Quoted(dir_ / "t.txt"));
  EXPECT_EQ(r.code, 0) << r.err;
  const auto alone = [&](const std::filesystem::path &data, const std::string &keys) {
    const Result one =
        Kobrix("--headless --data " + Quoted(data) + " --keys " + keys + " --trace " + Quoted(dir_ / "one.txt"));
    EXPECT_EQ(one.code, 0) << one.err;
    return Slurp(dir_ / "one.txt");
  };
  const std::string expected = "0 round 1 " + own_.string() + "\n" + alone(own_, "3,2,2") + "0 round 2 " +
                               (dir_ / "sets" / "demo").string() + "\n" + alone(testing::DemoData(), "2,2,1");
  EXPECT_TRUE(Slurp(dir_ / "t.txt") == expected) << Slurp(dir_ / "t.txt").substr(0, 200);
}

// An output is never a file that an entry reads: the run is refused before
// anything plays, and the entry's report stays as it was.
TEST_F(Playlist, AnOutputIsNeverAFileAnEntryReads) {
  List("sets/demo 2,2,1\n\"own set\" 2,2,1\n");
  std::filesystem::create_directories(dir_ / "sets");
  std::filesystem::create_symlink(testing::DemoData(), dir_ / "sets" / "demo");
  const std::string report = Slurp(own_ / "REPORT.TXT");
  const Result r =
      Kobrix("--headless --playlist " + Quoted(dir_ / "list.txt") + " --trace " + Quoted(own_ / "REPORT.TXT"));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--trace " + (own_ / "REPORT.TXT").string() + " is a file the run reads"), std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp(own_ / "REPORT.TXT"), report);
}

// A bad line is named with its number before anything plays: no trace is written.
TEST_F(Playlist, ABadLineIsNamedBeforeAnythingPlays) {
  for (const auto &[list, message] : std::vector<std::pair<std::string, std::string>>{
           {"\"own set\" 2,2,1\nmissing 2,2,1\n", "list.txt:2: no such directory '"},
           {"# nothing\n\n", "list.txt: no data set in the list"},
           {"\"own set 2,2,1\n", "list.txt:1: a quote that does not end"},
           {"\"own set\" 2,2,1 tempo=3\n", "list.txt:1: unknown answer 'tempo=3'"},
           {"\"own set\" 2,2,1 mood=2\n", "list.txt:1: --mood and --keys both answer the menu's mood question"},
           {"\"own set\" speed=5\n", "list.txt:1: bad speed '5'"},
           {"\"own set\" 2,Foo\n", "list.txt:1: unknown key in key script item 'Foo'"},
           // Headless, nobody answers the menu: the line or the command line must.
           {"\"own set\"\n", "list.txt:1: no answers to the menu here or on the command line"},
           {".\n", "list.txt:1: '" + dir_.path().string() + "' holds none of the data files"}}) {
    SCOPED_TRACE(list);
    List(list);
    std::filesystem::remove(dir_ / "t.txt");
    const Result r =
        Kobrix("--headless --playlist " + Quoted(dir_ / "list.txt") + " --trace " + Quoted(dir_ / "t.txt"));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.find("kobrix: " + dir_.path().string() + "/" + message), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "t.txt"));
  }
  // A report the show refuses is named with the line too.
  const std::string bad_report = "[photo 6; box 99 at 1, 1]\nX\n";
  testing::WriteFile(own_ / "REPORT.TXT", std::vector<uint8_t>(bad_report.begin(), bad_report.end()));
  List("\"own set\" 2,2,1\n");
  const Result r = Kobrix("--headless --playlist " + Quoted(dir_ / "list.txt"));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("list.txt:1: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("REPORT.TXT"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kobrix
