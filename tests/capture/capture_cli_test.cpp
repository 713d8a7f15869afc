// kobrix --capture as a user runs it, on the demo data set: a constant frame
// rate, the files it cannot write, and a capture ended with Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "display/timebase.h"
#include "tests/capture/capture_testing.h"
#include "tests/show/show_testing.h"
#include "tests/testing.h"

namespace kobrix::testing {
namespace {

struct Result {
  int code = -1;
  std::string err;
};

// shell: what the shell does before it starts the program; out: where its stdout goes.
Result Kobrix(const std::string& args, const TempDir& io, const std::string& shell = "",
              const std::string& out = "/dev/null") {
  const std::string cmd =
      shell + Quoted(KobrixBinary()) + " " + args + " >" + out + " 2>" + Quoted(io / "err") + " </dev/null";
  const int status = std::system(cmd.c_str());
  const auto err = ReadFile(io / "err");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end())};
}

// The times of the trace's frames and of its end, in microseconds.
struct TraceTimes {
  std::vector<int64_t> frames;
  int64_t end = -1;
};

TraceTimes ReadTrace(const std::filesystem::path& file) {
  TraceTimes t;
  const auto bytes = ReadFile(file);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    int64_t us;
    std::string event;
    f >> us >> event;
    if (event == "frame") t.frames.push_back(us);
    if (event == "exit") t.end = us;
  }
  return t;
}

// The tick that the trace shows as us microseconds.
Ticks TickOf(int64_t us) {
  Ticks t = us * 1007 / 2000 - 2;
  while (TicksToMicros(t) < us) ++t;
  return t;
}

std::vector<uint8_t> PngRgb(const std::filesystem::path& file, int& w, int& h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> out;
  if (!png_image_begin_read_from_file(&img, file.c_str())) return out;
  img.format = PNG_FORMAT_RGB;
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  out.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) out.clear();
  return out;
}

class CaptureCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpegTools()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    data_ = "--data " + Quoted(DemoData()) + " ";
  }
  TempDir dir_;
  std::string data_;
};

// The menu answered in a second, then the key script runs dry: about a
// second of show. At 60 frames a second each output frame is the frame the
// monitor showed at its instant.
TEST_F(CaptureCli, ConstantRateShowsTheFrameOfEachInstant) {
  for (const char* ext : {".mp4", ".mkv"}) {
    SCOPED_TRACE(ext);
    const auto file = dir_ / (std::string("c") + ext);
    const auto dumps = dir_ / (std::string("dumps") + ext);
    const Result r =
        Kobrix(data_ + "--keys 2@0.5,2@1 --fps 60 --capture-size 320x200 --scale nearest --capture " + Quoted(file) +
                   " --trace " + Quoted(dir_ / "t.txt") + " --dump " + Quoted(dumps) + " --dump-frames all",
               dir_);
    ASSERT_EQ(r.code, 2) << r.err;  // the key script ran dry; the file is complete all the same
    EXPECT_NE(r.err.find("key script"), std::string::npos) << r.err;
    const TraceTimes trace = ReadTrace(dir_ / "t.txt");
    ASSERT_GT(trace.end, 900000);
    EXPECT_EQ(StreamField(file, "v", "r_frame_rate"), "60/1");
    EXPECT_EQ(StreamField(file, "v", "avg_frame_rate"), "60/1");
    const std::vector<double> times = FrameTimes(file);
    // Instants k / 60 s before the end of the run.
    const int64_t count = (TickOf(trace.end) * 60 + kTicksPerSecond - 1) / kTicksPerSecond;
    ASSERT_EQ(static_cast<int64_t>(times.size()), count);
    for (int64_t k = 0; k < count; ++k) EXPECT_NEAR(times[k], k / 60.0, 1e-3) << "frame " << k;
    if (std::string(ext) != ".mkv") continue;

    const std::vector<uint8_t> rgb = DecodedRgb(file);
    const size_t frame_bytes = 320 * 200 * 3;
    ASSERT_EQ(rgb.size(), static_cast<size_t>(count) * frame_bytes);
    for (int64_t k = 0; k < count; k += 7) {
      // The last frame shown at or before the instant; the first one before it.
      const Ticks at = k * kTicksPerSecond / 60 + (k * kTicksPerSecond % 60 ? 1 : 0);
      size_t n = 0;
      while (n + 1 < trace.frames.size() && TickOf(trace.frames[n + 1]) <= at) ++n;
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06zu.png", n);
      int w = 0, h = 0;
      const std::vector<uint8_t> dump = PngRgb(dumps / name, w, h);
      ASSERT_FALSE(dump.empty()) << name;
      bool same = true;
      for (int v = 0; v < 200 && same; ++v) {
        const int y = (2 * v + 1) * h / 400;
        for (int u = 0; u < 320 && same; ++u) {
          const int x = (2 * u + 1) * w / 640;
          same =
              std::equal(&dump[(static_cast<size_t>(y) * w + x) * 3], &dump[(static_cast<size_t>(y) * w + x) * 3 + 3],
                         &rgb[k * frame_bytes + (static_cast<size_t>(v) * 320 + u) * 3]);
        }
      }
      EXPECT_TRUE(same) << "output frame " << k << " is not " << name;
    }
  }
}

// The VESA path's last text waits for a key: a capture whose key script ends
// there holds that picture 5 s and ends with 0, where a headless run ends with
// 2 and says which key to add.
TEST_F(CaptureCli, AKeyScriptThatRunsDryAtTheLastTextEndsOnItHeld) {
  const auto file = dir_ / "vesa.mkv";
  const Result r =
      Kobrix(data_ + "--keys 2,1,1 --capture-size 160x120 --capture " + Quoted(file) + " --trace " + Quoted(dir_ / "t"), dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("the recording ends after holding it 5.0 s (a key such as x@"), std::string::npos) << r.err;
  // The last text appears (the file's last changed frame), and 5 s later the run and the file end.
  const TraceTimes t = ReadTrace(dir_ / "t");
  const std::vector<double> times = FrameTimes(file);
  ASSERT_FALSE(times.empty());
  const double duration =
      std::stod(CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file)));
  EXPECT_NEAR(duration, static_cast<double>(t.end) / 1e6, 0.15);
  EXPECT_NEAR(duration - times.back(), 5.0, 0.2);
  // --hold sets how long.
  const auto short_hold = dir_ / "short.mkv";
  ASSERT_EQ(Kobrix(data_ + "--keys 2,1,1 --capture-size 160x120 --hold 1.5 --capture " + Quoted(short_hold), dir_).code, 0);
  const std::vector<double> short_times = FrameTimes(short_hold);
  ASSERT_FALSE(short_times.empty());
  EXPECT_NEAR(std::stod(CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                      Quoted(short_hold))) - short_times.back(), 1.5, 0.2);
  EXPECT_EQ(Kobrix(data_ + "--headless --keys 2,1,1 --hold 2", dir_).code, 2);

  const Result headless = Kobrix(data_ + "--headless --keys 2,1,1", dir_);
  EXPECT_EQ(headless.code, 2);
  const size_t at = headless.err.find("add a key at its time, such as x@");
  ASSERT_NE(at, std::string::npos) << headless.err;
  // The key it names ends the show as it should.
  const size_t from = at + std::string("add a key at its time, such as ").size();
  const std::string key = headless.err.substr(from, headless.err.find(' ', from) - from);
  EXPECT_EQ(Kobrix(data_ + "--headless --keys 2,1,1," + key, dir_).code, 0) << key;
}

TEST_F(CaptureCli, FilesThatCannotBeWrittenAreErrorsAndLeaveNothingBehind) {
  const struct {
    std::string shell, args, says;
    std::filesystem::path left;
  } cases[] = {
      {"", "--capture /nonexistent-dir/c.mp4", "/nonexistent-dir/c.mp4", ""},
      {"", "--capture " + Quoted(dir_ / "c.avi"), ".mp4 or .mkv", dir_ / "c.avi"},
      {"", "--crf 60 --capture " + Quoted(dir_ / "c.mp4"), "crf", dir_ / "c.mp4"},
      {"", "--dump /dev/null/frames --dump-frames 1 --capture " + Quoted(dir_ / "c.mp4"),
       "cannot make the dump directory /dev/null/frames", dir_ / "c.mp4"},
      // Files may grow to 200 KB: the disk is full a moment into the show.
      {"trap '' XFSZ; ulimit -f 400; ", "--keys 2,2,1 --capture-size 320x200 --capture " + Quoted(dir_ / "big.mkv"),
       "big.mkv: File too large", dir_ / "big.mkv"},
  };
  for (const auto& c : cases) {
    const Result r = Kobrix(data_ + c.args, dir_, c.shell);
    EXPECT_EQ(r.code, 2) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    if (!c.left.empty()) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(c.left))) << c.args;
    }
  }

  // What stood at the name before a capture that failed stays as it was: a
  // FIFO, a link and the file it names, a file.
  ASSERT_EQ(mkfifo((dir_ / "fifo.mkv").c_str(), 0600), 0);
  WriteFile(dir_ / "target.mkv", {'o', 'l', 'd'});
  WriteFile(dir_ / "old.mkv", {'o', 'l', 'd'});
  std::filesystem::create_symlink(dir_ / "target.mkv", dir_ / "link.mkv");
  const std::string full = "trap '' XFSZ; ulimit -f 400; ";
  for (const auto& [name, shell, says] : std::vector<std::array<std::string, 3>>{
           {"fifo.mkv", "", "fifo.mkv: not a regular file"},
           {"link.mkv", full, "link.mkv: File too large"},
           {"old.mkv", full, "old.mkv: File too large"}}) {
    const Result r = Kobrix(data_ + "--keys 2,2,1 --capture-size 320x200 --capture " + Quoted(dir_ / name), dir_, shell);
    EXPECT_EQ(r.code, 2) << name << ": " << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << name << ": " << r.err;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "fifo.mkv"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.mkv"));
  EXPECT_EQ(ReadFile(dir_ / "target.mkv"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadFile(dir_ / "old.mkv"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"err", "fifo.mkv", "link.mkv", "old.mkv", "target.mkv"}));
}

// The window's program loads none of FFmpeg's libraries (they would double
// its memory and its time to the menu): it hands a capture over to
// kobrix-capture in its own directory, and says so when that is missing.
TEST_F(CaptureCli, KobrixHandsTheCaptureToTheProgramBesideIt) {
  int status = -1;
  const std::string libraries = CommandOutput("ldd " + Quoted(KobrixBinary()), &status);
  ASSERT_EQ(status, 0) << libraries;
  EXPECT_EQ(libraries.find("libavcodec"), std::string::npos) << libraries;

  const auto alone = dir_ / "alone";
  std::filesystem::create_directory(alone);
  std::filesystem::copy_file(KobrixBinary(), alone / "kobrix");
  const std::string cmd = Quoted(alone / "kobrix") + " " + data_ + "--capture " + Quoted(dir_ / "c.mp4") +
                          " >/dev/null 2>" + Quoted(dir_ / "err") + " </dev/null";
  const int code = std::system(cmd.c_str());
  const auto err = ReadFile(dir_ / "err");
  const std::string said(err.begin(), err.end());
  EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 2) << said;
  EXPECT_NE(said.find((alone / "kobrix-capture").string()), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "c.mp4"));
}

// Ctrl+C, and a closed terminal (SIGHUP), end the capture as a kill does:
// with a file that plays up to there.
TEST_F(CaptureCli, CtrlCEndsTheCaptureWithAFileThatPlaysUpToThere) {
  for (const auto& [sig, code] : std::vector<std::pair<int, int>>{{SIGINT, 130}, {SIGHUP, 129}}) {
    SCOPED_TRACE(code);
    const auto file = dir_ / (std::to_string(code) + ".mp4");
    std::filesystem::remove(file);
    const std::string binary = KobrixBinary().string(), data = DemoData().string(), out = file.string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(binary.c_str(), "kobrix", "--data", data.c_str(), "--keys", "2,2,1", "--capture-size", "160x120",
            "--capture", out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Once the capture is under way (its temporary file grows), Ctrl+C; the
    // file's own name appears only when the file is complete.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool growing = false; !growing && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(dir_.path(), ec)) {
        growing = growing || (e.path().extension() == ".part" && e.file_size(ec) > 64 * 1024);
      }
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), code);
    const double duration = std::strtod(
        CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file)).c_str(), nullptr);
    EXPECT_GT(duration, 1.0);
    EXPECT_LT(duration, 390.0);
    // Every frame and sample decodes.
    int decoded = -1;
    const std::string counts = CommandOutput(
        "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 " + Quoted(file) +
            " 2>&1",
        &decoded);
    EXPECT_EQ(decoded, 0);
    std::istringstream lines(counts);
    int streams = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("video,", 0) != 0 && line.rfind("audio,", 0) != 0) continue;
      ++streams;
      EXPECT_GT(std::atoi(line.c_str() + 6), 10) << counts;
    }
    EXPECT_EQ(streams, 2) << counts;
  }
}

// The capture's side outputs fail as a headless run's do: each is named once
// (no line of libpng's), and the run ends with 2; the video itself is whole.
TEST_F(CaptureCli, SideOutputsThatCannotBeWrittenEndWithTwo) {
  SmallDisk disk(64 << 10);
  const auto file = dir_ / "c.mkv";
  const std::string dump = disk.mounted() ? "--dump " + Quoted(disk / "frames") + " --dump-frames 0-200 " : "";
  const Result r = Kobrix(
      data_ + "--keys 2,2,1 --capture-size 160x120 --trace /dev/full " + dump + "--capture " + Quoted(file), dir_, "",
      "/dev/full");
  EXPECT_EQ(r.code, 2) << r.err;
  const auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = r.err.find(what); at != std::string::npos; at = r.err.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("kobrix: cannot write trace /dev/full: No space left on device\n"), 1u) << r.err;
  EXPECT_EQ(count("kobrix: cannot write to standard output: No space left on device\n"), 1u) << r.err;
  if (disk.mounted()) {
    EXPECT_EQ(count("kobrix: cannot write frame "), 1u) << r.err;
  }
  EXPECT_EQ(count("libpng"), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), disk.mounted() ? 3 : 2) << r.err;
  int decoded = -1;
  CommandOutput("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + Quoted(file) +
                    " 2>&1",
                &decoded);
  EXPECT_EQ(decoded, 0);
}

// Two captures to one name: each writes a file of its own and renames it into
// place when it is complete, so both succeed and the file plays whole.
TEST_F(CaptureCli, TwoCapturesToOneNameLeaveAWholeFile) {
  const auto file = dir_ / "c.mkv";
  const std::string cmd = Quoted(KobrixBinary()) + " " + data_ + "--keys 2@0.5,2@1 --capture-size 160x120 --capture " +
                          Quoted(file) + " >/dev/null 2>&1 </dev/null";
  std::string both;
  for (const char* run : {"a", "b"}) both += "(" + cmd + "; echo $? >" + Quoted(dir_ / run) + ") & ";
  both += "wait";
  ASSERT_EQ(std::system(both.c_str()), 0);
  for (const char* run : {"a", "b"}) {
    const auto code = ReadFile(dir_ / run);
    EXPECT_EQ(std::string(code.begin(), code.end()), "2\n") << run;  // the key script ran dry, as alone
  }
  int decoded = -1;
  const std::string counts = CommandOutput(
      "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 " + Quoted(file) +
          " 2>&1",
      &decoded);
  EXPECT_EQ(decoded, 0) << counts;
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"a", "b", "c.mkv"}));
}

}  // namespace
}  // namespace kobrix::testing
