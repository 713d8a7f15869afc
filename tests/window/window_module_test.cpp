// The window is a module of its own (kobrix-window.so) that kobrix loads only
// when a window run starts: the runs that need no window never bind SDL, X11
// or libdbus, a window run finds the module beside the program, and a copy of
// kobrix without it plays headless and says in one line what its window lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/golden/golden_list.h"
#include "tests/testing.h"

namespace kobrix::testing {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WindowModule : public ::testing::Test {
 protected:
  void SetUp() override {
    const int made = Spawn({(KobrixBinary().parent_path() / "kobrix-data").string(), "make", data_.string()},
                           dir_ / "make.out", dir_ / "make.err");
    ASSERT_EQ(made, 0) << Text(dir_ / "make.err");
  }
  // Runs kobrix (or another program) with the environment given; its exit code, stderr in err_.
  int Run(const fs::path& program, std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), program.string());
    const int code = Spawn(args, dir_ / "out", dir_ / "err", env);
    err_ = Text(dir_ / "err");
    return code;
  }
  TempDir dir_;
  const fs::path data_ = dir_ / "data";
  std::string err_;
};

// Without a display the SDL of any desktop fails to start: what the module says then.
const std::vector<std::string> kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=none-such"};

TEST_F(WindowModule, RunsWithoutAWindowBindNoneOfItsLibraries) {
  const std::vector<std::vector<std::string>> runs = {
      {"--version"},
      {"--help"},
      {"--headless", "--data", data_.string(), "--keys", "2,2,3,q@20"},
      {"--headless", "--data", data_.string(), "--keys", "2,2,3,q@20", "--trace", (dir_ / "t.txt").string()},
  };
  for (const auto& args : runs) {
    ASSERT_EQ(Run(KobrixBinary(), args, {"LD_DEBUG=libs"}), 0) << args[0] << ": " << err_;
    ASSERT_NE(err_.find("libstdc++"), std::string::npos) << "no loader output for " << args[0];
    for (const char* library : {"libSDL2", "libX11", "libdbus", "kobrix-window"}) {
      EXPECT_EQ(err_.find(library), std::string::npos) << args[0] << " binds " << library;
    }
  }
  // A window run does bind them, through the module beside the program.
  EXPECT_EQ(Run(KobrixBinary(), {"--no-config", "--data", data_.string()}, [] {
              auto env = kNoDisplay;
              env.push_back("LD_DEBUG=libs");
              return env;
            }()),
            2);
  EXPECT_NE(err_.find("kobrix-window.so"), std::string::npos) << err_;
  EXPECT_NE(err_.find("libSDL2"), std::string::npos) << err_;
}

TEST_F(WindowModule, AWindowRunFindsTheModuleBesideTheProgram) {
  EXPECT_EQ(Run(KobrixBinary(), {"--no-config", "--data", data_.string()}, kNoDisplay), 2);
  // The module's own message: it was loaded and SDL found no display.
  EXPECT_NE(err_.find("kobrix: cannot open a window"), std::string::npos) << err_;
}

TEST_F(WindowModule, WithoutTheModuleTheShowPlaysHeadlessAndTheWindowSaysWhatIsMissing) {
  const fs::path copy = dir_ / "bin" / "kobrix";
  fs::create_directories(copy.parent_path());
  fs::copy_file(KobrixBinary(), copy);
  EXPECT_EQ(Run(copy, {"--headless", "--data", data_.string(), "--keys", "2,2,3,q@20"}), 0) << err_;
  EXPECT_EQ(Run(copy, {"--no-config", "--data", data_.string()}, kNoDisplay), 2);
  EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  EXPECT_EQ(err_.rfind("kobrix: the window's module ", 0), 0u) << err_;
  EXPECT_NE(err_.find("kobrix-window.so: No such file or directory"), std::string::npos) << err_;
  EXPECT_NE(err_.find("--headless"), std::string::npos) << err_;
}

}  // namespace
}  // namespace kobrix::testing
