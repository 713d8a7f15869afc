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
  int code = -1;
  std::string out, err;
};

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

Result Kobrix(const std::string& args) {
  TempDir io;
  std::ostringstream cmd;
  cmd << '\'' << testing::KobrixBinary().string() << "' " << args << " >'" << (io / "out").string() << "' 2>'"
      << (io / "err").string() << "' </dev/null";
  const int status = std::system(cmd.str().c_str());
  Result r;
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
    EXPECT_NE(r.err.find("usage"), std::string::npos) << args;
  }
  const Result help = Kobrix("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
}

TEST(Cli, HeadlessRunsAreRepeatableAndEndWithTheCreditLine) {
  TempDir dir;
  const std::string data = "--headless --data '" + testing::DemoData().string() + "' ";
  const Result a = Kobrix(data + "--keys 2,2,3,q@20 --trace '" + (dir / "a.txt").string() + "'");
  const Result b = Kobrix(data + "--keys 2,2,3,q@20 --trace '" + (dir / "b.txt").string() + "'");
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, std::string(kCreditLine) + "\n");
  const std::string trace = Slurp(dir / "a.txt");
  EXPECT_EQ(trace, Slurp(dir / "b.txt"));
  EXPECT_EQ(trace.substr(0, 9), "0 mode 3\n");
  EXPECT_EQ(trace.substr(trace.size() - 8), " exit 0\n");
  EXPECT_NE(trace.find(" key 113\n"), std::string::npos);
}

TEST(Cli, DumpsTheFramesAskedForAndEndsWithTwoWhenTheScriptRunsDry) {
  TempDir dir;
  const Result r = Kobrix("--headless --data '" + testing::DemoData().string() + "' --keys 1@0.1,2@0.2 --dump '" +
                          dir.path().string() + "' --dump-frames 0,3-4");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("key script"), std::string::npos);
  for (const char* f : {"frame-000000", "frame-000003", "frame-000004"}) {
    EXPECT_TRUE(std::filesystem::exists((dir / f).replace_extension(".txt"))) << f;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "frame-000001.txt"));
  // The text screen of the menu, as UTF-8.
  EXPECT_NE(Slurp(dir / "frame-000003.txt").find("\u25A02\u25A0 Normal PeeCee"), std::string::npos);
}

// A data directory that is not there or holds none of the files: said at
// start-up, then the show runs as it would and names the first failure.
TEST(Cli, AMissingOrEmptyDataDirectoryIsNamedAtStartUp) {
  TempDir empty;
  const std::string none = (empty / "none").string();
  const struct {
    std::string dir, keys;
    int code;
    std::string notice, failure;
  } cases[] = {
      {none, "2,2,1", 103, "no data directory " + none, "cannot open " + none + "/KOBRIX09.RVX: No such file"},
      {none, "2,1,1", 1, "no data directory " + none, "cannot open " + none + "/KOBRIX03.RVX: No such file"},
      {empty.path().string(), "2,2,1", 103, empty.path().string() + " holds none of the data files",
       "cannot open " + empty.path().string() + "/KOBRIX09.RVX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.keys);
    const Result r = Kobrix("--headless --data '" + c.dir + "' --keys " + c.keys);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err.find("kobrix: " + c.notice), 0u) << r.err;
    EXPECT_NE(r.err.find("kobrix-data make DIR"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.failure), std::string::npos) << r.err;
  }
  const Result fine = Kobrix("--headless --data '" + testing::DemoData().string() + "' --keys 2,2,1");
  EXPECT_EQ(fine.code, 0);
  EXPECT_EQ(fine.err, "");
}

}  // namespace
}  // namespace kobrix
