// The kobrix program as a user runs it, headless.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "show/program.h"
#include "tests/show/show_testing.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::TempDir;

struct Result {
  // Stays -1 unless the program exits by itself; a real exit status is 0 to 255, so -1 matches no
  // expected code.
  int code = -1;
  std::string out, err;
};

// A file that can't be opened yields an empty string, so a missing output file looks the same as
// an empty one.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The shell splits args into words, so callers must put single quotes around paths inside it.
// Input comes from /dev/null, so the run can't wait on a terminal.
Result Kobrix(const std::string& args) {
  TempDir io;
  std::ostringstream cmd;
  cmd << '\'' << testing::KobrixBinary().string() << "' " << args << " >'" << (io / "out").string() << "' 2>'"
      << (io / "err").string() << "' </dev/null";
  const int status = std::system(cmd.str().c_str());
  Result r;
  // system() returns a wait status, not the exit code: an exit with 2 has to be unpacked to give
  // 2, and death by a signal becomes -1.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(io / "out");
  r.err = Slurp(io / "err");
  return r;
}

TEST(Cli, BadOptionsAndKeyScriptsNameTheItemAndExitWithTwo) {
  for (const auto& [args, item] : std::vector<std::pair<std::string, std::string>>{
           {"--bogus", "--bogus"}, {"--headless --keys 1,Foo", "Foo"}, {"--headless --clock 25:00:00", "25:00:00"},
           {"--headless --keys x@soon", "x@soon"}}) {
    const Result r = Kobrix(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.err.find(item), std::string::npos) << args << ": " << r.err;
    // One line and a pointer to --help, not the whole usage text.
    EXPECT_NE(r.err.find("Try 'kobrix --help'."), std::string::npos) << args;
    EXPECT_EQ(r.err.find("usage"), std::string::npos) << args;
  }
  const Result help = Kobrix("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  const Result version = Kobrix("--version");
  EXPECT_EQ(version.code, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(version.out.rfind("kobrix ", 0), 0u) << version.out;
}

TEST(Cli, HeadlessRunsAreRepeatableAndEndWithTheCreditLine) {
  TempDir dir;
  const std::string data = "--headless --data '" + testing::DemoData().string() + "' ";
  // The two runs differ only in the trace's path, so any difference between the files comes from
  // the run itself.
  const Result a = Kobrix(data + "--keys 2,2,3,q@20 --trace '" + (dir / "a.txt").string() + "'");
  const Result b = Kobrix(data + "--keys 2,2,3,q@20 --trace '" + (dir / "b.txt").string() + "'");
  // Stops here on failure, since the substr calls below throw if the trace is empty.
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, std::string(kCreditLine) + "\n");
  const std::string trace = Slurp(dir / "a.txt");
  EXPECT_EQ(trace, Slurp(dir / "b.txt"));
  EXPECT_EQ(trace.substr(0, 9), "0 mode 3\n");
  // The expected ending is 8 characters long, newline included.
  EXPECT_EQ(trace.substr(trace.size() - 8), " exit 0\n");
  // 113 is the character code of the q typed at 20.
  EXPECT_NE(trace.find(" key 113\n"), std::string::npos);
}

TEST(Cli, DumpsTheFramesAskedForAndEndsWithTwoWhenTheScriptRunsDry) {
  TempDir dir;
  // The list mixes a single frame and a range: 0,3-4 means frames 0, 3 and 4. The script holds
  // just two keys.
  const Result r = Kobrix("--headless --data '" + testing::DemoData().string() + "' --keys 1@0.1,2@0.2 --dump '" +
                          dir.path().string() + "' --dump-frames 0,3-4");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("key script"), std::string::npos);
  for (const char* f : {"frame-000000", "frame-000003", "frame-000004"}) {
    EXPECT_TRUE(std::filesystem::exists((dir / f).replace_extension(".txt"))) << f;
  }
  // Frame 1 lies in the gap between 0 and 3, which shows that unlisted frames are not written.
  EXPECT_FALSE(std::filesystem::exists(dir / "frame-000001.txt"));
  // The text screen of the menu, as UTF-8.
  EXPECT_NE(Slurp(dir / "frame-000003.txt").find("\u25A02\u25A0 Normal PeeCee"), std::string::npos);
}

}  // namespace
}  // namespace kobrix
