// The kobrix program as a user runs it, headless.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "show/program.h"
#include "tests/show/show_testing.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::AwaitFirstBytes;
using testing::OpenFifoReader;
using testing::ReadUntil;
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

// Runs the program (in the directory cwd, when given); its stdout goes to a
// file, or to `out` when given.
Result Kobrix(const std::string& args, const std::string& out = "", const std::filesystem::path& cwd = {}) {
  TempDir io;
  std::ostringstream cmd;
  if (!cwd.empty()) cmd << "cd '" << cwd.string() << "' && ";
  cmd << '\'' << testing::KobrixBinary().string() << "' " << args << " >'"
      << (out.empty() ? (io / "out").string() : out) << "' 2>'" << (io / "err").string() << "' </dev/null";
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
           {"--headless --keys x@soon", "x@soon"}, {"--headless --keys x@1e6", "x@1e6"},
           {"--headless --trace /dev/null --trace=/dev/null", "'--trace' given twice"},
           {"--headless --data=", "'--data' needs a directory"},
           // An option the kind of run does not use.
           {"--headless --window 800x600", "option '--window' is not used by a headless run"},
           {"--audio x.wav", "option '--audio' is not used by a run in the window"},
           {"--capture c.mkv --renderer cpu", "option '--renderer' is not used by a capture"}}) {
    const Result r = Kobrix(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.err.find(item), std::string::npos) << args << ": " << r.err;
    // One line and a pointer to --help, not the whole usage text.
    EXPECT_NE(r.err.find("Try 'kobrix --help'."), std::string::npos) << args;
    EXPECT_EQ(r.err.find("usage"), std::string::npos) << args;
  }
  // A scene the report does not have is named before a window opens.
  const Result scene = Kobrix("--data '" + testing::DemoData().string() + "' --keys 2,2,1 --start-at scene:38");
  EXPECT_EQ(scene.code, 2);
  EXPECT_NE(scene.err.find("--start-at scene:38: the report has 37 scenes"), std::string::npos) << scene.err;
  const Result help = Kobrix("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  const Result version = Kobrix("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("kobrix ", 0), 0u) << version.out;
}

TEST(Cli, WithoutDataHereTheUsersDataDirectoryIsRead) {
  // kobrix-data make without a directory writes where kobrix looks next after the current directory.
  TempDir home, here;
  const std::string env = "cd '" + here.path().string() + "' && XDG_DATA_HOME='" + home.path().string() + "' ";
  const std::string tool = (testing::KobrixBinary().parent_path() / "kobrix-data").string();
  ASSERT_EQ(std::system((env + "'" + tool + "' make 2>/dev/null").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(home / "kobrix" / "KOBRIX09.RVX"));
  const int status = std::system((env + "'" + testing::KobrixBinary().string() + "' --headless --keys 2,2,3,q@20 >'" +
                                  (here / "out").string() + "' 2>/dev/null")
                                     .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(here / "out"), std::string(kCreditLine) + "\n");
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

struct TracedFrame {
  uint64_t number = 0;
  std::string mode, pixcrc;
};

// The frame lines of a trace; `after_key` gets the index of the first frame after each key.
std::vector<TracedFrame> FramesOf(const std::string& trace, std::vector<size_t>* after_key = nullptr) {
  std::vector<TracedFrame> frames;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string time, event;
    words >> time >> event;
    if (event == "key" && after_key) after_key->push_back(frames.size());
    if (event != "frame") continue;
    TracedFrame f;
    words >> f.number >> f.mode >> f.pixcrc;
    frames.push_back(f);
  }
  return frames;
}

// The pixel values of an indexed PNG, or nothing when it is not one.
std::optional<std::vector<uint8_t>> PngIndices(const std::filesystem::path& file, int& width, int& height) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::optional<std::vector<uint8_t>> out;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8) {
      png_bytepp rows = png_get_rows(png, info);
      std::vector<uint8_t> pixels;
      for (int y = 0; y < height; ++y) pixels.insert(pixels.end(), rows[y], rows[y] + width);
      out = std::move(pixels);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out;
}

std::string Crc(const std::vector<uint8_t>& bytes) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  return hex;
}

// Over whole runs on both paths, each dumped frame holds exactly the memory whose CRC its trace line gives:
// the trace is only true if a frame is told apart from the last by what it shows.
// The 640x480 path's last text waits for a key. Where the key script runs dry
// there, a headless run ends with 2 and names the key to add; with --hold it
// holds that picture so long and ends with 0, the same run up to there. A run
// with no keys at all is told how the menu is answered.
TEST(Cli, HoldEndsAHeadlessRunOnThePictureWhereTheKeysRanDry) {
  TempDir dir;
  const std::string data = "--headless --data '" + testing::DemoData().string() + "' --keys 2,1,1 ";
  const Result dry = Kobrix(data + "--trace '" + (dir / "dry.txt").string() + "'");
  EXPECT_EQ(dry.code, 2);
  EXPECT_NE(dry.err.find("which waits for one: add a key at its time, such as x@"), std::string::npos) << dry.err;
  const Result held = Kobrix(data + "--hold 2.5 --trace '" + (dir / "held.txt").string() + "'");
  EXPECT_EQ(held.code, 0) << held.err;
  EXPECT_NE(held.err.find("which waits for one: the run ends after holding it 2.5 s (a key such as x@"),
            std::string::npos)
      << held.err;
  // The held run is the dry one up to its end, then 2.5 s more of the same picture.
  std::string a = Slurp(dir / "dry.txt"), b = Slurp(dir / "held.txt");
  ASSERT_GT(a.size(), 20u);
  a.erase(a.rfind('\n', a.size() - 2) + 1);
  ASSERT_EQ(b.compare(0, a.size(), a), 0);
  auto last_time = [](const std::string& trace) {
    const size_t line = trace.rfind('\n', trace.size() - 2) + 1;
    return std::stoll(trace.substr(line, trace.find(' ', line) - line));
  };
  const std::string exit_line = b.substr(b.rfind('\n', b.size() - 2) + 1);
  EXPECT_NE(exit_line.find(" exit 0\n"), std::string::npos) << exit_line;
  EXPECT_EQ(last_time(b) - last_time(Slurp(dir / "dry.txt")), 2500000);
  for (size_t at = a.size(); at < b.size();) {
    const size_t end = b.find('\n', at);
    const std::string line = b.substr(at, end - at);
    EXPECT_TRUE(line.find(" frame ") != std::string::npos || line.find(" exit 0") != std::string::npos) << line;
    at = end + 1;
  }

  const Result none = Kobrix("--headless --data '" + testing::DemoData().string() + "'");
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.err,
            "kobrix: the key script has no key left for the menu, which waits for one: give its answers with "
            "--keys, for example --keys 2,2,1\n");
}

TEST(Cli, EveryDumpedFrameHoldsTheMemoryItsTraceLineNames) {
  const std::map<std::string, std::pair<int, int>> sizes = {{"13h", {320, 200}}, {"101h", {640, 480}}};
  for (const char video : {'1', '2'}) {
    SCOPED_TRACE(video == '1' ? "VESA path" : "VGA path");
    TempDir dir;
    const std::string run = "--headless --data '" + testing::DemoData().string() + "' --trace '";
    std::string keys = std::string("2@0.5,") + video + "@1,1@1.5";
    Result first = Kobrix(run + (dir / "a.txt").string() + "' --keys " + keys);
    if (video == '1') {
      // The last closing text waits for a key: type it when the run would run dry.
      ASSERT_EQ(first.code, 2) << first.err;
      const std::string trace = Slurp(dir / "a.txt");
      const size_t last = trace.rfind('\n', trace.size() - 2) + 1;
      const double at = std::stod(trace.substr(last)) / 1e6;
      keys += ",space@" + std::to_string(at);
      first = Kobrix(run + (dir / "a.txt").string() + "' --keys " + keys);
    }
    ASSERT_EQ(first.code, 0) << first.err;
    std::vector<size_t> after_key;
    const std::vector<TracedFrame> frames = FramesOf(Slurp(dir / "a.txt"), &after_key);
    ASSERT_GE(after_key.size(), 3u);

    // A sample: the menu on either side of each answer, and a dozen frames of every stretch in one mode.
    std::set<size_t> sample;
    for (size_t k = 0; k < 3; ++k) sample.insert({after_key[k] - 1, after_key[k]});
    for (size_t begin = 0; begin < frames.size();) {
      size_t end = begin;
      while (end < frames.size() && frames[end].mode == frames[begin].mode) ++end;
      for (size_t i = 0; i < 12; ++i) sample.insert(begin + (end - begin - 1) * i / 11);
      begin = end;
    }
    std::string list;
    for (size_t i : sample) {
      if (!list.empty()) list += ',';
      list += std::to_string(frames[i].number);
    }
    const Result dumped = Kobrix(run + (dir / "b.txt").string() + "' --keys " + keys + " --dump '" +
                                 (dir / "d").string() + "' --dump-frames " + list);
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_EQ(Slurp(dir / "b.txt"), Slurp(dir / "a.txt"));  // dumping changes nothing

    std::set<std::string> modes;
    for (size_t i : sample) {
      const TracedFrame& f = frames[i];
      char stem[32];
      std::snprintf(stem, sizeof stem, "frame-%06llu", static_cast<unsigned long long>(f.number));
      modes.insert(f.mode);
      if (f.mode == "3") {
        const std::vector<uint8_t> cells = testing::ReadFile(dir / "d" / (std::string(stem) + ".cells"));
        EXPECT_EQ(cells.size(), 4000u) << stem;
        EXPECT_EQ(Crc(cells), f.pixcrc) << stem;
      } else {
        int w = 0, h = 0;
        const auto pixels = PngIndices(dir / "d" / (std::string(stem) + ".png"), w, h);
        ASSERT_TRUE(pixels) << stem;
        EXPECT_EQ(std::make_pair(w, h), sizes.at(f.mode)) << stem;
        EXPECT_EQ(Crc(*pixels), f.pixcrc) << stem;
      }
    }
    EXPECT_EQ(modes, (std::set<std::string>{"3", "13h", video == '1' ? "101h" : "13h"}));

    // Each answer brings the next question, in the dump and in the trace.
    const char* shown[] = {"Slow PeeCee", "640x480x256 Colors (VESA) Enabled", "Tulvo makes me horny"};
    for (size_t k = 0; k < 3; ++k) {
      const TracedFrame& before = frames[after_key[k] - 1];
      const TracedFrame& after = frames[after_key[k]];
      char stem[32];
      std::snprintf(stem, sizeof stem, "frame-%06llu.txt", static_cast<unsigned long long>(before.number));
      EXPECT_NE(Slurp(dir / "d" / stem).find(shown[k]), std::string::npos) << stem;
      if (k < 2) {
        std::snprintf(stem, sizeof stem, "frame-%06llu.txt", static_cast<unsigned long long>(after.number));
        EXPECT_NE(Slurp(dir / "d" / stem).find(shown[k + 1]), std::string::npos) << stem;
        EXPECT_NE(after.pixcrc, before.pixcrc) << "answer " << k + 1;
      }
    }
  }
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
  // A relative directory, given or the current one, is named by its full path.
  for (const std::string data : {"--data miss ", ""}) {
    SCOPED_TRACE(data);
    TempDir io;
    const std::string cmd = "cd '" + empty.path().string() + "' && XDG_DATA_HOME='" + empty.path().string() + "' '" +
                            testing::KobrixBinary().string() + "' --headless " + data + "--keys 2,2,1 >/dev/null 2>'" +
                            (io / "err").string() + "'";
    std::system(cmd.c_str());
    const std::string dir = empty.path().string() + (data.empty() ? "" : "/miss");
    EXPECT_NE(Slurp(io / "err").find("kobrix: cannot open " + dir + "/KOBRIX09.RVX: No such file"), std::string::npos)
        << Slurp(io / "err");
  }
  const Result fine = Kobrix("--headless --data '" + testing::DemoData().string() + "' --keys 2,2,1");
  EXPECT_EQ(fine.code, 0);
  EXPECT_EQ(fine.err, "");
}

// A screenshot directory that is not there is refused before a window opens,
// not made with all its parents.
TEST(Cli, AScreenshotDirectoryThatIsNotThereIsRefused) {
  TempDir dir;
  const std::string missing = (dir / "no" / "such").string();
  const Result r = Kobrix("--keys 2,2,1 --screenshot-dir '" + missing + "'");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("kobrix: --screenshot-dir " + missing + ": no such directory"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// A module that is there but cannot be played is named in every kind of run;
// the show goes on without music and ends as it would.
TEST(Cli, AnUnplayableModuleIsNamedInEveryKindOfRun) {
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  testing::CopyOfDemoData(dir / "data");
  testing::WriteFile(dir / "data" / "KOBRIX07.RVX", std::vector<uint8_t>(5000, 0x5A));
  const std::string data = "--data '" + (dir / "data").string() + "' --keys 2,2,1 ";
  std::vector<std::string> runs = {"--headless " + data, "--headless " + data + "--audio '" + (dir / "a.wav").string() + "'"};
  if (std::filesystem::exists(testing::KobrixBinary().parent_path() / "kobrix-capture")) {
    runs.push_back(data + "--capture '" + (dir / "c.mp4").string() + "' --capture-size 160x120");
  }
  for (const std::string& args : runs) {
    SCOPED_TRACE(args);
    const Result r = Kobrix(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("kobrix: " + (dir / "data" / "KOBRIX07.RVX").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; no music\n"), std::string::npos) << r.err;
  }
}

// An output that cannot be written or completed is named and ends the run
// with 2 (a show that failed keeps its own code); /dev/full stands for a full disk.
TEST(Cli, OutputsThatCannotBeWrittenEndWithTwo) {
  TempDir dir;
  std::filesystem::create_directories(dir / "dump" / "frame-000002.png");  // the frame's file cannot be made
  const std::string data = "--headless --data '" + testing::DemoData().string() + "' --keys 2,2,1 ";
  const struct {
    std::string args, out;
    int code;
    std::string says;
  } cases[] = {
      {data + "--trace /dev/full", "", 2, "cannot write trace /dev/full: No space left on device"},
      {data + "--audio /dev/full", "", 2, "cannot write /dev/full: No space left on device"},
      {data + "--dump /dev/full/frames --dump-frames 1", "", 2, "cannot make the dump directory /dev/full/frames"},
      {data + "--dump '" + (dir / "dump").string() + "' --dump-frames 0-3", "", 2,
       "cannot write frame 2 into " + (dir / "dump").string()},
      {data, "/dev/full", 2, "cannot write to standard output: No space left on device"},
      {data + "--chapters /dev/full", "", 2, "cannot write /dev/full: No space left on device"},
      {data + "--subtitles '" + (dir / "none" / "s.srt").string() + "'", "", 2,
       "cannot write " + (dir / "none" / "s.srt").string() + ": No such file or directory"},
      {"--headless --data '" + (dir / "none").string() + "' --keys 2,2,1 --trace /dev/full", "", 103,
       "cannot write trace /dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + " >" + c.out);
    const Result r = Kobrix(c.args, c.out);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find("kobrix: " + c.says), std::string::npos) << r.err;
  }
  // Frames that could be written are there.
  EXPECT_TRUE(std::filesystem::exists(dir / "dump" / "frame-000003.png"));
}

bool HasCapture() { return std::filesystem::exists(testing::KobrixBinary().parent_path() / "kobrix-capture"); }

// An output is never a file the run reads: not a data file by any of its
// names (a link, a hard link, another spelling of the path, a link to the data
// directory), nor a data file's name in the data directory (a REPORT.TXT
// written there would be the next run's script). Every kind of run refuses it
// before it writes anything, and the data set stays as it was.
TEST(Cli, AnOutputIsNeverAFileTheRunReads) {
  TempDir dir;
  const std::filesystem::path d = dir / "d";
  std::filesystem::create_directory(d);
  testing::CopyOfDemoData(d);
  std::filesystem::create_symlink("KOBRIX02.RVX", d / "link");
  std::filesystem::create_symlink("KOBRIX03.RVX", d / "s.srt");
  std::filesystem::create_symlink("KOBRIX08.RVX", d / "v.mkv");
  std::filesystem::create_hard_link(d / "KOBRIX04.RVX", dir / "hard");
  std::filesystem::create_directory_symlink("d", dir / "dl");
  const std::string headless = "--headless --data d --keys 2,2,1 ";
  const std::string capture = "--data d --keys 2,2,1 --capture-size 160x120 ";
  const struct {
    std::string run, option, file, read;  // read: the file of d the run reads
  } cases[] = {
      {headless, "--trace", "d/KOBRIX01.RVX", "KOBRIX01.RVX"},
      {headless, "--audio", "d/KOBRIX05.RVX", "KOBRIX05.RVX"},
      {headless, "--chapters", "d/KOBRIX09.RVX", "KOBRIX09.RVX"},
      {headless, "--chapters", "d/REPORT.TXT", "REPORT.TXT"},  // not there: the next run would read it
      {headless, "--subtitles", "d/s.srt", "KOBRIX03.RVX"},
      {headless, "--trace", "d/link", "KOBRIX02.RVX"},
      {headless, "--trace", "hard", "KOBRIX04.RVX"},
      {headless, "--trace", "d/../d/./KOBRIX06.RVX", "KOBRIX06.RVX"},
      {"--headless --data dl --keys 2,2,1 ", "--trace", "d/REPORT.TXT", "REPORT.TXT"},
      {"--data d --keys 2,2,1 ", "--trace", "d/KOBRIX07.RVX", "KOBRIX07.RVX"},  // the window
      {capture, "--capture", "d/v.mkv", "KOBRIX08.RVX"},
      {capture + "--capture x.mkv ", "--trace", "d/KOBRIX01.RVX", "KOBRIX01.RVX"},
      {capture + "--capture x.mkv ", "--chapters", "dl/REPORT.TXT", "REPORT.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run + c.option + " " + c.file);
    if (c.run.find("--capture") != std::string::npos && !HasCapture()) continue;
    const Result r = Kobrix(c.run + c.option + " " + c.file, "", dir.path());
    EXPECT_EQ(r.code, 2);
    const std::string data_dir = (c.run.find("--data dl") != std::string::npos ? dir / "dl" : d).string();
    EXPECT_EQ(r.err, "kobrix: " + c.option + " " + c.file + " is a file the run reads (" +
                         (c.read == "REPORT.TXT" ? "the data set's script " : "the data file ") + data_dir + "/" +
                         c.read + ")\n");
    // Nothing was written: the data files are the demo's, and no file was added beside them.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(d)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"KOBRIX01.RVX", "KOBRIX02.RVX", "KOBRIX03.RVX", "KOBRIX04.RVX",
                                            "KOBRIX05.RVX", "KOBRIX06.RVX", "KOBRIX07.RVX", "KOBRIX08.RVX",
                                            "KOBRIX09.RVX", "link", "s.srt", "v.mkv"}));
    for (int n = 1; n <= 9; ++n) {
      const std::string name = "KOBRIX0" + std::to_string(n) + ".RVX";
      ASSERT_EQ(std::filesystem::file_size(d / name), std::filesystem::file_size(testing::DemoData() / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "x.mkv"));
  }
  // Beside the data files, under other names, outputs are written as ever.
  const Result beside = Kobrix(headless + "--trace d/KOBRIX01.RVX.txt --chapters d/REPORT.TXT.txt", "", dir.path());
  EXPECT_EQ(beside.code, 0) << beside.err;
  EXPECT_TRUE(std::filesystem::exists(d / "REPORT.TXT.txt"));
}

// Two outputs of one run never share a file, where the one written last would
// replace the other: the same name, another spelling of it, a link to it, or
// the name of a frame that --dump writes. The run is refused before it writes
// anything; a device takes any number of outputs.
TEST(Cli, TwoOutputsNeverShareAFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "f");
  std::filesystem::create_symlink("t.txt", dir / "l");  // a link to no file yet
  const std::string headless = "--headless --data '" + testing::DemoData().string() + "' --keys 2,2,1 ";
  const std::string capture = "--data '" + testing::DemoData().string() + "' --keys 2,2,1 --capture-size 160x120 ";
  const struct {
    std::string run, first, second, says;
  } cases[] = {
      {capture, "--capture v.mkv", "--trace v.mkv", ""},
      {headless, "--trace x.srt", "--subtitles x.srt", ""},
      {headless, "--trace x", "--audio x", ""},
      {headless, "--trace x", "--chapters ./x", ""},
      {headless, "--trace l", "--audio t.txt", ""},
      {headless, "--subtitles s.srt", "--chapters s.srt", ""},
      {capture + "--capture v.mp4 ", "--subtitles ../" + dir.path().filename().string() + "/c.vtt",
       "--chapters c.vtt", ""},
      {headless + "--dump-frames 0-5 ", "--trace f/frame-000003.png", "--dump f", " (frame 3)"},
      {headless + "--dump-frames 2 ", "--audio f/frame-000002.cells", "--dump f", " (frame 2)"},
      {headless + "--dump-frames 1 ", "--chapters new/frame-000001.txt", "--dump new", " (frame 1)"},
      {headless + "--dump-frames 1 ", "--trace f", "--dump f", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run + c.first + " " + c.second);
    if (c.run.find("--capture") != std::string::npos && !HasCapture()) continue;
    const Result r = Kobrix(c.run + c.first + " " + c.second, "", dir.path());
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "kobrix: " + c.first + " and " + c.second + " name the same file" + c.says + "\n");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      names.insert(e.path().lexically_relative(dir.path()).string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"f", "l"}));  // nothing written
  }
  // Devices, other frames and names beside a frame's take their outputs as ever.
  const std::string devices = "--trace /dev/null --audio /dev/null --chapters /dev/null ";
  const Result r =
      Kobrix(headless + devices + "--dump f --dump-frames 0-5 --subtitles f/frame-000003.png.srt", "", dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "f" / "frame-000003.png.srt"));
  EXPECT_EQ(Kobrix(headless + "--dump f --dump-frames 0-5 --trace f/frame-000007.png", "", dir.path()).code, 0);
}

uint32_t U32At(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// --volume acts on --audio by the window's rule: each sample scaled, the
// header and length unchanged.
TEST(Cli, VolumeScalesTheWav) {
  TempDir dir;
  const std::string run = "--headless --data '" + testing::DemoData().string() + "' --keys 2,2,3,q@20 --audio '";
  ASSERT_EQ(Kobrix(run + (dir / "full.wav").string() + "'").code, 0);
  ASSERT_EQ(Kobrix(run + (dir / "soft.wav").string() + "' --volume 30").code, 0);
  const std::string full = Slurp(dir / "full.wav"), soft = Slurp(dir / "soft.wav");
  ASSERT_EQ(full.size(), soft.size());
  ASSERT_GT(full.size(), 44u);
  EXPECT_EQ(full.substr(0, 44), soft.substr(0, 44));
  size_t heard = 0;
  for (size_t i = 44; i + 1 < full.size(); i += 2) {
    const auto sample = [&](const std::string& b) {
      return static_cast<int16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
    };
    heard += sample(full) != 0;
    ASSERT_EQ(sample(soft), sample(full) * 30 / 100) << "byte " << i;
  }
  EXPECT_GT(heard, (full.size() - 44) / 4);
}

// The trace goes into a FIFO that the test reads, so the run is held at a
// known point when the signal comes; the run must end at its next wait with
// the trace's exit line and a WAV whose sizes match its samples.
// The program with options, its stdin and stdout on /dev/null and its stderr
// into err, started in the background: its pid, or -1.
pid_t SpawnKobrix(const std::vector<std::string>& options, const std::string& err) {
  std::vector<std::string> args = {testing::KobrixBinary().string()};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

TEST(Cli, SignalsEndAHeadlessRunWithItsOutputsComplete) {
  for (const auto& [sig, code] : std::vector<std::pair<int, int>>{{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
    SCOPED_TRACE(code);
    TempDir dir;
    const auto fifo = dir / "trace";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string wav = (dir / "out.wav").string(), err = (dir / "err").string();
    const int fd = OpenFifoReader(fifo);
    ASSERT_GE(fd, 0);
    const pid_t pid = SpawnKobrix({"--headless", "--data", testing::DemoData().string(), "--keys", "2,2,1", "--trace",
                                   fifo.string(), "--audio", wav},
                                  err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(AwaitFirstBytes(fd));
    std::string trace;
    // Into the report: the pipe is full and the run waits on it.
    ASSERT_TRUE(ReadUntil(fd, trace, " play "));
    kill(pid, sig);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) trace.append(buf, static_cast<size_t>(n));
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), code);
    EXPECT_EQ(Slurp(err), code == 130 ? "kobrix: interrupted\n" : code == 129 ? "kobrix: hung up\n" : "kobrix: terminated\n");

    const std::string tail = " exit " + std::to_string(code) + "\n";
    ASSERT_GT(trace.size(), tail.size());
    EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail);
    const size_t last_line = trace.rfind('\n', trace.size() - 2) + 1;
    const int64_t exit_us = std::stoll(trace.substr(last_line));
    EXPECT_LT(exit_us, 60'000'000);  // it did not run to its end

    const std::string bytes = Slurp(wav);
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(U32At(bytes, 40), bytes.size() - 44);
    // The trace's time is rounded to the microsecond.
    EXPECT_NEAR(static_cast<double>(bytes.size() - 44) / 4, static_cast<double>(exit_us) * 44100 / 1e6, 1.0);
  }
}

// The names in dir, with no temporary file among them.
std::set<std::string> NamesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A reader that quits (SIGPIPE) and the file-size limit (SIGXFSZ) end a run as
// SIGINT does: the write fails, that output is named and given up, the others
// are completed up to there, and the run ends with 2, leaving no temporary file.
TEST(Cli, AReaderThatQuitsAndTheFileSizeLimitEndTheRunWithTwo) {
  const std::string data = testing::DemoData().string();
  {
    SCOPED_TRACE("the trace's reader quits");
    TempDir dir;
    const auto fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = OpenFifoReader(fifo);
    ASSERT_GE(fd, 0);
    const std::string wav = (dir / "a.wav").string();
    const pid_t pid = SpawnKobrix({"--headless", "--data", data, "--keys", "2,2,1", "--trace", fifo.string(), "--audio", wav},
                                  (dir / "err").string());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(AwaitFirstBytes(fd));
    std::string trace;
    ASSERT_TRUE(ReadUntil(fd, trace, " play "));
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(Slurp(dir / "err"), "kobrix: cannot write trace " + fifo.string() + ": Broken pipe\n");
    const std::string bytes = Slurp(wav);  // complete, and short: the run ended there
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(U32At(bytes, 40), bytes.size() - 44);
    EXPECT_LT(bytes.size(), 60u * 44100 * 4);
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"a.wav", "err", "fifo"}));
  }
  // Under a limit of 51 kB (100 blocks) the WAV outgrows it long before the trace, which
  // stays whole; and a trace alone outgrows it too.
  const struct {
    std::string outputs, lost;
    std::set<std::string> left;
  } limits[] = {
      {"--trace t.txt --audio a.wav", "cannot write a.wav: File too large", {"t.txt"}},
      {"--trace t.txt --chapters c.txt", "cannot write trace t.txt: File too large", {"c.txt"}},
  };
  for (const auto& c : limits) {
    SCOPED_TRACE(c.outputs);
    TempDir dir;
    const std::string cmd = "cd '" + dir.path().string() + "' && ulimit -f 100 && '" +
                            testing::KobrixBinary().string() + "' --headless --data '" + data + "' --keys 2,2,1 " +
                            c.outputs + " >/dev/null 2>err </dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(Slurp(dir / "err"), "kobrix: " + c.lost + "\n");
    std::set<std::string> left = c.left;
    left.insert("err");
    EXPECT_EQ(NamesIn(dir.path()), left);
    if (c.left.contains("t.txt")) {
      const std::string trace = Slurp(dir / "t.txt");
      EXPECT_TRUE(trace.ends_with(" exit 2\n")) << trace.substr(trace.size() - std::min<size_t>(trace.size(), 100));
      EXPECT_LT(std::stoll(trace.substr(trace.rfind('\n', trace.size() - 2) + 1)), 60'000'000);
    }
  }
  // The credit line into a pipe whose reader has quit.
  TempDir io;
  const std::string cmd = "{ '" + testing::KobrixBinary().string() + "' --headless --data '" + data +
                          "' --keys 2,2,1 2>'" + (io / "err").string() + "' </dev/null; echo $? >'" +
                          (io / "code").string() + "'; } | true";
  std::system(cmd.c_str());
  EXPECT_EQ(Slurp(io / "code"), "2\n");
  EXPECT_EQ(Slurp(io / "err"), "kobrix: cannot write to standard output: Broken pipe\n");
}

// An output never holds the run: a FIFO that nothing reads is refused at once,
// and one whose reader stopped reading lets Ctrl+C end the run with 130.
TEST(Cli, AFifoAsAnOutputNeverHoldsTheRun) {
  TempDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string data = "--headless --data '" + testing::DemoData().string() + "' --keys 2,2,1 ";
  for (const auto& [option, says] : std::vector<std::pair<std::string, std::string>>{
           {"--trace", "cannot write trace " + fifo.string()}, {"--audio", "cannot write " + fifo.string()}}) {
    SCOPED_TRACE(option);
    // timeout(1) stands in for a user who gives up: a hang would end with 124.
    const std::string cmd = "timeout -k 5 20 '" + testing::KobrixBinary().string() + "' " + data + option + " '" +
                            fifo.string() + "' >/dev/null 2>'" + (dir / "err").string() + "' </dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(Slurp(dir / "err"), "kobrix: " + says + ": a FIFO that nothing reads\n");
  }

  // A reader that never reads: the trace fills the pipe and the run waits on it.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string err = (dir / "err").string();
  const pid_t pid =
      SpawnKobrix({"--headless", "--data", testing::DemoData().string(), "--keys", "2,2,1", "--trace", fifo.string()}, err);
  ASSERT_GT(pid, 0);
  usleep(500'000);
  kill(pid, SIGINT);
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 200) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the run did not end within 20 s of Ctrl+C";
    }
    usleep(100'000);
  }
  close(reader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(Slurp(err).find("kobrix: cannot write trace " + fifo.string()), std::string::npos) << Slurp(err);
}

// A FIFO with a reader takes the WAV at the reader's pace, as it takes the
// trace: the samples are those of the file, under a header with the sizes of
// a stream whose length is not known.
TEST(Cli, AWavGoesIntoAFifoAtItsReadersPace) {
  TempDir dir;
  const std::vector<std::string> run = {"--headless", "--data",       testing::DemoData().string(),
                                        "--keys",     "2,2,3,q@20", "--audio-rate",
                                        "8000"};
  ASSERT_EQ(Kobrix("--headless --data '" + testing::DemoData().string() + "' --keys 2,2,3,q@20 --audio-rate 8000 --audio '" +
                   (dir / "a.wav").string() + "'")
                .code,
            0);
  const std::string file = Slurp(dir / "a.wav");
  ASSERT_GT(file.size(), 1u << 20);

  const auto fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int fd = OpenFifoReader(fifo);
  ASSERT_GE(fd, 0);
  std::vector<std::string> to_fifo = run;
  to_fifo.insert(to_fifo.end(), {"--audio", fifo.string()});
  const pid_t pid = SpawnKobrix(to_fifo, (dir / "err").string());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(AwaitFirstBytes(fd));
  std::string got;
  char buf[1 << 16];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    // A reader slower than the run: the pipe is full again and again.
    if (got.empty()) usleep(200'000);
    got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(dir / "err");
  EXPECT_EQ(Slurp(dir / "err"), "");
  ASSERT_EQ(got.size(), file.size());
  EXPECT_EQ(got.substr(0, 4), "RIFF");
  EXPECT_EQ(U32At(got, 4), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(got, 40), 0xFFFFFFFFu);
  EXPECT_EQ(got.substr(8, 32), file.substr(8, 32));  // the format as the file's
  EXPECT_TRUE(got.compare(44, std::string::npos, file, 44) == 0) << "the samples differ";
}

// The standard output takes the trace or the WAV as "-" or /dev/stdout, into
// a pipe or a file: the output is there whole, and the credit line stays off it.
TEST(Cli, TheStandardOutputTakesAnOutput) {
  TempDir dir;
  const std::string data = "--headless --data '" + testing::DemoData().string() + "' --keys 2,2,3,q@20 ";
  ASSERT_EQ(Kobrix(data + "--trace '" + (dir / "t.txt").string() + "' --audio-rate 8000 --audio '" +
                   (dir / "a.wav").string() + "'")
                .code,
            0);
  const std::string trace = Slurp(dir / "t.txt"), wav = Slurp(dir / "a.wav");
  const struct {
    std::string option;
    bool pipe;
  } cases[] = {{"--trace -", true}, {"--trace /dev/stdout", true}, {"--trace -", false},
               {"--trace /dev/fd/1", false}, {"--audio-rate 8000 --audio -", true}, {"--audio-rate 8000 --audio /dev/stdout", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option + (c.pipe ? " | cat" : " >file"));
    const std::string run = "'" + testing::KobrixBinary().string() + "' " + data + c.option + " 2>'" +
                            (dir / "err").string() + "' </dev/null";
    const std::string out = (dir / "out").string(), code = (dir / "code").string();
    // The run's own exit code, past the pipe.
    const std::string cmd = c.pipe ? "{ " + run + "; echo $? >'" + code + "'; } | cat >'" + out + "'"
                                   : run + " >'" + out + "'; echo $? >'" + code + "'";
    std::system(cmd.c_str());
    EXPECT_EQ(Slurp(dir / "code"), "0\n") << Slurp(dir / "err");
    const std::string got = Slurp(dir / "out");
    if (c.option.starts_with("--trace")) {
      EXPECT_TRUE(got == trace) << got.size() << " bytes, the trace has " << trace.size();
    } else {
      ASSERT_EQ(got.size(), wav.size());
      EXPECT_TRUE(got.compare(44, std::string::npos, wav, 44) == 0) << "the samples differ";
    }
  }
}

// The temporary file of a run killed with SIGKILL goes with the next run that
// writes into its directory; that of a run still going stays, and that run
// completes its output.
TEST(Cli, ALaterRunRemovesWhatAKilledRunLeft) {
  TempDir dir;
  const auto dir_names = [&] {
    std::set<std::string> names = NamesIn(dir.path());
    names.erase("err");
    return names;
  };
  // A run held at its trace, a FIFO that the test never reads, with its WAV
  // under way: its pid, the FIFO's reader and the WAV's temporary file.
  struct Held {
    pid_t pid = -1;
    int reader = -1;
    std::string part;
  };
  const auto held_run = [&](const std::string& fifo, const std::string& wav) {
    Held h;
    EXPECT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
    h.reader = OpenFifoReader(dir / fifo);
    const std::set<std::string> before = dir_names();
    h.pid = SpawnKobrix({"--headless", "--data", testing::DemoData().string(), "--keys", "2,2,1", "--trace",
                         (dir / fifo).string(), "--audio", (dir / wav).string()},
                        (dir / "err").string());
    for (int waited = 0; h.part.empty() && waited < 600; ++waited) {
      usleep(50'000);
      for (const std::string& name : dir_names()) {
        if (!before.contains(name) && name.ends_with(".part")) h.part = name;
      }
    }
    EXPECT_NE(h.part, "") << "no temporary file";
    return h;
  };
  const Held killed = held_run("fifo-a", "a.wav");
  ASSERT_GT(killed.pid, 0);
  kill(killed.pid, SIGKILL);
  ASSERT_EQ(waitpid(killed.pid, nullptr, 0), killed.pid);
  close(killed.reader);
  ASSERT_EQ(dir_names(), (std::set<std::string>{"fifo-a", killed.part}));

  const Held going = held_run("fifo-b", "b.wav");
  ASSERT_GT(going.pid, 0);
  EXPECT_EQ(dir_names(), (std::set<std::string>{"fifo-a", "fifo-b", going.part}));
  const Result later = Kobrix("--headless --data '" + testing::DemoData().string() + "' --keys 2,2,1 --chapters '" +
                              (dir / "c.txt").string() + "'");
  EXPECT_EQ(later.code, 0) << later.err;
  EXPECT_EQ(dir_names(), (std::set<std::string>{"c.txt", "fifo-a", "fifo-b", going.part}));

  kill(going.pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(going.pid, &status, 0), going.pid);
  close(going.reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  EXPECT_EQ(dir_names(), (std::set<std::string>{"b.wav", "c.txt", "fifo-a", "fifo-b"}));
}

// Names are shown as they are, but for the control characters in them, which
// are escaped: no escape sequence reaches the terminal, and a message is one line.
TEST(Cli, ControlCharactersInNamesAreShownEscaped) {
  TempDir dir;
  const std::string data = "--headless --data '" + testing::DemoData().string() + "' --keys 2,2,1 ";
  const std::string here = dir.path().string();
  const struct {
    std::string args, says;
  } cases[] = {
      {data + "--trace '" + here + "/no\x1b[31mdir/t.txt'", "cannot write trace " + here + "/no\\x1b[31mdir/t.txt: "},
      {data + "--audio '" + here + "/a\nb/a.wav'", "cannot write " + here + "/a\\nb/a.wav: "},
      {data + "--chapters '" + here + "/\xc2\x9b" "1m/c.txt'", "cannot write " + here + "/\\xc2\\x9b1m/c.txt: "},
      {"--headless --keys 2,2,1 --data '" + here + "/\x1b]0;title\x07'", "no data directory " + here +
                                                                           "/\\x1b]0;title\\x07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const Result r = Kobrix(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("kobrix: " + c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find_first_of("\x1b\x07\r"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << r.err;
  }
  // A name as long as the file system takes: the temporary name beside it is no longer.
  const std::string longest(255, 'n');
  const Result r = Kobrix(data + "--trace '" + (dir / longest).string() + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / longest));
}

// A file that cannot be completed never appears half-written under its name:
// a trace that outgrows the shell's file-size limit leaves the file that was
// there, and no temporary file.
TEST(Cli, AnOutputThatFailsLeavesTheOldFile) {
  TempDir dir;
  for (const char* option : {"--trace", "--audio"}) {
    SCOPED_TRACE(option);
    const auto file = dir / "out";
    std::ofstream(file) << "old";
    const std::string cmd = "trap '' XFSZ; ulimit -f 16; '" + testing::KobrixBinary().string() + "' --headless --data '" +
                            testing::DemoData().string() + "' --keys 2,2,1 " + option + " '" + file.string() +
                            "' >/dev/null 2>'" + (dir / "err").string() + "' </dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << Slurp(dir / "err");
    EXPECT_NE(Slurp(dir / "err").find(file.string() + ": File too large"), std::string::npos) << Slurp(dir / "err");
    EXPECT_EQ(Slurp(file), "old");
    std::filesystem::remove(dir / "err");
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"out"});
  }
}

}  // namespace
}  // namespace kobrix
