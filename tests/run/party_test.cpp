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

}  // namespace
}  // namespace kobrix
