// What the tests of kobrix-data's commands share: running the command, the
// demo set and its extraction, PNGs as RGB, and the show's frames read from
// its trace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "show/report_script.h"
#include "tests/testing.h"

namespace kobrix::testing {

struct CommandRun {
  int code = -1;
  std::string out;  // stdout and stderr
};

// Runs a shell command with no standard input.
CommandRun Command(const std::string& command);

// p in single quotes, for a shell command.
std::string Quote(const std::filesystem::path& p);
// The kobrix-data program of this build, quoted.
std::string Tool();

// The demo set and its extraction, made once per test program and removed at
// its exit (each test case runs as a program of its own, 17 MB each time).
struct Demo {
  TempDir dir;
  std::filesystem::path data = dir / "data";
  std::filesystem::path out = dir / "extracted";
  CommandRun extract;
};
const Demo& TheDemo();

// A PNG as RGB, whatever kind it is.
std::vector<uint8_t> Rgb(const std::filesystem::path& file, int& width, int& height);

// --- the show's own frames ---------------------------------------------------

struct TraceFrame {
  int64_t number;
  std::string mode, pixels, colours;
};

std::vector<TraceFrame> Frames(const std::filesystem::path& trace);

// Runs of frames that look the same, [first, last], at least `min` long, in a mode.
std::vector<std::pair<int64_t, int64_t>> Stills(const std::vector<TraceFrame>& frames, const std::string& mode,
                                                int64_t min);

// The file name of frame n in a --dump directory.
std::string Frame(int64_t n);

// The pixels of a 320x200 screen that the caption box of a scene covers.
std::vector<bool> CaptionCover(const ReportScene& scene);

// A copy of the extracted layout without the animations' still frames
// (linked, not copied: pack only reads them).
void CopyLayout(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kobrix::testing

// The toolkit's tests sit in kobrix::data, beside the code they run; each
// takes the fixture's names with `using namespace toolkit_fixture;`.
namespace kobrix::data::toolkit_fixture {

namespace fs = std::filesystem;
using kobrix::testing::CaptionCover;
using kobrix::testing::Command;
using kobrix::testing::CommandRun;
using kobrix::testing::CopyLayout;
using kobrix::testing::Demo;
using kobrix::testing::Frame;
using kobrix::testing::Frames;
using kobrix::testing::Quote;
using kobrix::testing::ReadFile;
using kobrix::testing::Rgb;
using kobrix::testing::Stills;
using kobrix::testing::TempDir;
using kobrix::testing::TheDemo;
using kobrix::testing::Tool;
using kobrix::testing::TraceFrame;
using kobrix::testing::WriteFile;

}  // namespace kobrix::data::toolkit_fixture
