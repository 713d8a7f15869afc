// kobrix --capture as a user runs it, on the demo data set: a constant frame
// rate, the files it cannot write, and a capture ended with Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "display/timebase.h"
#include "host/cli/capture_formats.h"
#include "show/report_script.h"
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

class CaptureCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpegTools()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    data_ = "--data " + Quoted(DemoData()) + " ";
  }
  TempDir dir_;
  std::string data_;
};

// What ffprobe calls each codec that a container's row names.
const char* ProbedName(CaptureVideoCodec c) { return c == CaptureVideoCodec::H264 ? "h264" : "ffv1"; }
const char* ProbedName(CaptureAudioCodec c) { return c == CaptureAudioCodec::Aac ? "aac" : "flac"; }
const char* ProbedName(CaptureSubtitleCodec c) { return c == CaptureSubtitleCodec::MovText ? "mov_text" : "subrip"; }

// Every container of the table, its extension in upper case: the file is of
// the row's muxer with the row's codecs, and --crf is refused (exit 2, one
// line, no file) exactly where the picture is lossless. --help names each
// container and the defaults.
TEST_F(CaptureCli, EachContainerIsWrittenWithItsCodecsAndTakesCrfWhereLossy) {
  for (const CaptureContainerFormat& f : kCaptureContainers) {
    std::string ext = f.extension;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    SCOPED_TRACE(ext);
    const auto file = dir_ / ("c" + ext);
    const std::string args = data_ + "--keys 2@0.5,2@1 --capture-size 160x120 --capture " + Quoted(file);
    const Result r = Kobrix(args, dir_);
    ASSERT_EQ(r.code, 2) << r.err;  // the key script ran dry; the file is complete all the same
    EXPECT_NE(r.err.find("key script"), std::string::npos) << r.err;
    const std::string muxer =
        CommandOutput("ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 " + Quoted(file));
    EXPECT_NE(muxer.find(f.muxer), std::string::npos) << muxer;
    EXPECT_EQ(StreamField(file, "v", "codec_name"), ProbedName(f.video));
    EXPECT_EQ(StreamField(file, "a", "codec_name"), ProbedName(f.audio));
    EXPECT_EQ(StreamField(file, "s", "codec_name"), ProbedName(f.subtitles));

    std::filesystem::remove(file);
    const Result crf = Kobrix("--crf 30 " + args, dir_);
    EXPECT_EQ(crf.code, 2) << crf.err;
    if (f.lossless) {
      EXPECT_EQ(crf.err, "kobrix: --crf is for .mp4 captures; " + std::string(f.extension) +
                             " is lossless\nTry 'kobrix --help'.\n");
      EXPECT_FALSE(std::filesystem::exists(file));
    } else {
      EXPECT_NE(crf.err.find("key script"), std::string::npos) << crf.err;
      EXPECT_EQ(StreamField(file, "v", "codec_name"), ProbedName(f.video));
    }
  }
  // The help's lines are wrapped: compared with the spaces between words made one.
  std::string help = CommandOutput(Quoted(KobrixBinary()) + " --help");
  help.erase(std::unique(help.begin(), help.end(), [](char a, char b) { return std::isspace(a) && std::isspace(b); }),
             help.end());
  std::replace(help.begin(), help.end(), '\n', ' ');
  for (const CaptureContainerFormat& f : kCaptureContainers) EXPECT_NE(help.find(f.help), std::string::npos) << help;
  const std::string size = "(default " + std::to_string(kDefaultCaptureWidth) + "x" +
                           std::to_string(kDefaultCaptureHeight) + ")";
  EXPECT_NE(help.find(size), std::string::npos) << help;
  EXPECT_NE(help.find("(default " + std::to_string(kDefaultCaptureCrf) + ";"), std::string::npos) << help;
}

// --volume acts on the capture's sound by the window's rule: each sample
// scaled, nothing else changed.
TEST_F(CaptureCli, VolumeScalesTheSound) {
  std::vector<int16_t> sound[2];
  for (int soft = 0; soft < 2; ++soft) {
    const auto file = dir_ / (soft ? "soft.mkv" : "full.mkv");
    const Result r = Kobrix(data_ + "--keys 2,2,3,q@20 --capture-size 160x120 --capture " + Quoted(file) +
                                (soft ? " --volume 30" : ""),
                            dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    sound[soft] = DecodedSound(file);
  }
  ASSERT_EQ(sound[0].size(), sound[1].size());
  size_t heard = 0;
  for (size_t i = 0; i < sound[0].size(); ++i) {
    heard += sound[0][i] != 0;
    ASSERT_EQ(sound[1][i], sound[0][i] * 30 / 100) << "sample " << i;
  }
  EXPECT_GT(heard, sound[0].size() / 2);
}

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

// At a constant rate most frames repeat the one before. In the .mp4 each
// decodes as exactly the frame before it (a few bytes each, not encoded
// again), the frames that changed are the lossless capture's within the
// encoder's loss, and a key frame still comes within 250 instants: at 240 a
// second the run is long enough for several.
TEST_F(CaptureCli, ConstantRateRepeatsInAnMp4AreExactCopiesOfAFewBytes) {
  const std::string args = data_ + "--keys 2@3,2@3.5 --fps 240 --capture-size 160x120 --capture ";
  const auto mp4 = dir_ / "c.mp4", mkv = dir_ / "c.mkv";
  ASSERT_EQ(Kobrix(args + Quoted(mp4), dir_).code, 2);  // the key script ran dry
  ASSERT_EQ(Kobrix(args + Quoted(mkv), dir_).code, 2);
  int status = -1;
  const std::string errors = CommandOutput("ffmpeg -v error -xerror -i " + Quoted(mp4) + " -f null - 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors, "");
  const std::vector<uint8_t> lossy = DecodedRgb(mp4), lossless = DecodedRgb(mkv);
  const size_t frame = 160 * 120 * 3, count = lossless.size() / frame;
  ASSERT_GT(count, 600u);
  ASSERT_EQ(lossy.size(), lossless.size());
  std::istringstream packets(
      CommandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                    "packet=size,flags -of csv=p=0 " +
                    Quoted(mp4)));
  std::vector<std::pair<size_t, bool>> sizes;  // bytes, key frame
  for (std::string line; std::getline(packets, line);) {
    if (!line.empty()) sizes.emplace_back(std::strtoul(line.c_str(), nullptr, 10), line.find('K') != std::string::npos);
  }
  ASSERT_EQ(sizes.size(), count);
  size_t repeats = 0, small = 0, last_key = 0;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t *a = &lossy[k * frame];
    const uint8_t *b = &lossless[k * frame];
    if (sizes[k].second) {
      EXPECT_LE(k - last_key, 250u) << "frame " << k;
      last_key = k;
    }
    // A key frame is encoded again, within the encoder's loss as any other.
    if (k > 0 && !sizes[k].second && std::equal(b, b + frame, b - frame)) {
      ++repeats;
      small += sizes[k].first < 40;
      ASSERT_TRUE(std::equal(a, a + frame, a - frame))
          << "frame " << k << " repeats the one before, but not in the .mp4";
      continue;
    }
    int64_t off = 0;
    for (size_t i = 0; i < frame; ++i) off += std::abs(a[i] - b[i]);
    EXPECT_LT(static_cast<double>(off) / static_cast<double>(frame), 3.0) << "frame " << k;
  }
  EXPECT_LE(count - 1 - last_key, 250u);
  EXPECT_GT(repeats, count * 8 / 10);
  EXPECT_EQ(small, repeats);
}

// Where a player's or an editor's seek lands, as docs/capture.md says: in a
// file of the frames that changed, on the next frame written after the time
// sought (the picture shown then is the one before); at --fps 60, within a
// frame of it. The menu stands still until the first key, at 1.5 s.
TEST_F(CaptureCli, SeeksLandOnTheNextFrameWritten) {
  // The time of the first frame decoded after a seek to t.
  const auto landing = [](const std::filesystem::path& file, double t) {
    const std::string out = CommandOutput("ffmpeg -v error -ss " + std::to_string(t) + " -i " + Quoted(file) +
                                          " -copyts -map 0:v -frames:v 1 -f framemd5 -");
    const size_t tb = out.find("#tb 0: ");
    const size_t row = out.find("\n0,");
    if (tb == std::string::npos || row == std::string::npos) return -1.0;
    const double num = std::strtod(out.c_str() + tb + 7, nullptr);
    const double den = std::strtod(out.c_str() + out.find('/', tb) + 1, nullptr);
    const double pts = std::strtod(out.c_str() + out.find(',', row + 3) + 1, nullptr);
    return pts * num / den;
  };
  for (const char* ext : {".mkv", ".mp4"}) {
    SCOPED_TRACE(ext);
    const auto file = dir_ / (std::string("v") + ext), constant = dir_ / (std::string("c") + ext);
    const std::string args = data_ + "--keys 2@1.5,2@2 --capture-size 160x120 --capture ";
    ASSERT_EQ(Kobrix(args + Quoted(file), dir_).code, 2);  // the key script ran dry
    ASSERT_EQ(Kobrix("--fps 60 " + args + Quoted(constant), dir_).code, 2);
    const std::vector<double> times = FrameTimes(file);
    ASSERT_GE(times.size(), 2u);
    size_t gap = 1;  // the widest gap between two frames
    for (size_t i = 1; i < times.size(); ++i) {
      if (times[i] - times[i - 1] > times[gap] - times[gap - 1]) gap = i;
    }
    ASSERT_GT(times[gap] - times[gap - 1], 1.0);
    const double t = (times[gap - 1] + times[gap]) / 2;
    EXPECT_NEAR(landing(file, t), times[gap], 2e-3);
    const double at = landing(constant, t);
    EXPECT_GE(at, t - 1e-3);
    EXPECT_LE(at, t + 1.0 / 60 + 1e-3);
  }
}

bool HaveScript() { return std::system("command -v script >/dev/null 2>&1") == 0; }

// The progress lines kobrix writes with ARGUMENTS on a terminal of its own
// (script runs it on one and copies what it writes), each as it last stood.
std::vector<std::string> ProgressLines(const std::filesystem::path& dir, const std::string& arguments) {
  const std::string run = Quoted(KobrixBinary()) + " " + arguments + "\n";
  WriteFile(dir / "run.sh", std::vector<uint8_t>(run.begin(), run.end()));
  const std::string shown = CommandOutput("script -qec 'sh " + (dir / "run.sh").string() + "' /dev/null");
  std::vector<std::string> lines;
  std::string line;
  for (const char c : shown) {
    if (c != '\r' && c != '\n') {
      line += c;
    } else if (line.rfind("capture: ", 0) == 0) {
      lines.push_back(line);
      line.clear();
    } else {
      line.clear();
    }
  }
  return lines;
}

// On a terminal the progress line gives the time left only once a tenth of
// the show is done, and ends naming the file written.
TEST_F(CaptureCli, TheProgressLineEndsNamingTheFileWritten) {
  if (!HaveScript()) GTEST_SKIP() << "script (util-linux) is not installed";
  const auto file = dir_ / "p.mkv";
  const std::vector<std::string> lines =
      ProgressLines(dir_.path(), data_ + "--keys 2,2,1 --capture-size 160x120 --capture " + Quoted(file));
  ASSERT_TRUE(std::filesystem::exists(file));
  ASSERT_FALSE(lines.empty());
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const size_t left = lines[i].find(" s left)");
    if (left != std::string::npos) {
      EXPECT_GE(std::atoi(lines[i].c_str() + lines[i].find(" (") + 2), 10) << lines[i];
    }
  }
  const std::string wrote = "capture: wrote " + file.string() + ": ";
  EXPECT_EQ(lines.back().substr(0, wrote.size()), wrote) << lines.back();
  EXPECT_NE(lines.back().find(" frames, "), std::string::npos) << lines.back();
}

// The VESA path's last text waits for a key: a capture whose key script ends
// there holds that picture 5 s and ends with 0, where a headless run ends with
// 2 and says which key to add (unless it is given --hold).
TEST_F(CaptureCli, AKeyScriptThatRunsDryAtTheLastTextEndsOnItHeld) {
  const auto file = dir_ / "vesa.mkv";
  const Result r =
      Kobrix(data_ + "--keys 2,1,1 --capture-size 160x120 --capture " + Quoted(file) + " --trace " + Quoted(dir_ / "t"), dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("the run ends after holding it 5.0 s (a key such as x@"), std::string::npos) << r.err;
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
      // H.264 is written on a thread of its own, which meets the full disk.
      {"trap '' XFSZ; ulimit -f 400; ", "--keys 2,2,1 --capture-size 320x200 --capture " + Quoted(dir_ / "big.mp4"),
       "big.mp4: File too large", dir_ / "big.mp4"},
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

// Under a bound on the address space the capture completes, or ends with 2,
// a line saying why and no file left: its threads (and the address space
// they reserve) stay as many however long the show, and a thread or a
// buffer that the system would not give is an error, never an abort.
TEST_F(CaptureCli, UnderABoundOnMemoryTheCaptureCompletesOrFailsLeavingNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs the whole address space";
#endif
  for (const auto& [bound, size] : {std::pair{"1200000", "1440x1080"}, std::pair{"900000", "320x200"}}) {
    SCOPED_TRACE(std::string(bound) + " KB at " + size);
    const auto file = dir_ / "c.mp4";
    const Result r = Kobrix(data_ + "--keys 2,2,1 --capture-size " + size + " --capture " + Quoted(file), dir_,
                            "ulimit -v " + std::string(bound) + "; ");
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.insert(e.path().filename().string());
    if (r.code == 0) {
      EXPECT_EQ(left, (std::set<std::string>{"c.mp4", "err"}));
      int decoded = -1;
      const std::string counts = CommandOutput(
          "ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + Quoted(file) + " 2>&1",
          &decoded);
      EXPECT_EQ(decoded, 0) << counts;
    } else {
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_NE(r.err.find("kobrix: "), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
      EXPECT_EQ(left, (std::set<std::string>{"err"}));
    }
    std::filesystem::remove(file);
  }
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

// The parts and captions of a trace, in milliseconds as the text files and
// the containers hold them.
struct TextEvents {
  std::vector<std::pair<int64_t, std::string>> parts;
  std::string cues;  // as SubRip
};

TextEvents ReadTextEvents(const std::filesystem::path& trace) {
  TextEvents t;
  const auto bytes = ReadFile(trace);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  auto clock = [](int64_t us) {
    const int64_t ms = us / 1000;
    char s[32];
    std::snprintf(s, sizeof s, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return std::string(s);
  };
  int cue = 0;
  std::string text;
  int64_t on = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    int64_t us = 0;
    std::string event, state;
    f >> us >> event;
    if (event == "part") {
      int n = 0;
      f >> n;
      std::string title;
      std::getline(f, title);
      t.parts.push_back({us / 1000, title.substr(1)});
    } else if (event == "caption") {
      int scene = 0;
      f >> state >> scene;
      if (state == "on") {
        on = us;
        std::getline(f, text);
        text = text.substr(1);
        std::replace(text.begin(), text.end(), '|', '\n');
      } else {
        t.cues += std::to_string(++cue) + "\n" + clock(on) + " --> " + clock(us) + "\n" + text + "\n\n";
      }
    }
  }
  return t;
}

// A capture of each path: its chapters are the trace's parts, its subtitle
// stream the trace's captions, with the script's texts, and both are the
// --chapters and --subtitles files of the same run, to the millisecond.
TEST_F(CaptureCli, ChaptersAndSubtitlesAreThePartsAndCaptionsOfTheTrace) {
  std::string script_cues;
  int n = 0;
  for (const ReportScene& scene : BuiltInReport().scenes) {
    script_cues += std::to_string(++n) + "\n";
    for (const std::string& line : scene.text) script_cues += line + "\n";
  }
  for (const auto& [ext, keys, closing] : {std::tuple{".mp4", "2,1,1,space@420", "Closing (640x480)"},
                                           std::tuple{".mkv", "2,2,1", "Closing (320x200)"}}) {
    SCOPED_TRACE(ext);
    const auto file = dir_ / (std::string("c") + ext);
    const Result r = Kobrix(data_ + "--keys " + keys + " --capture-size 160x120 --capture " + Quoted(file) +
                                " --trace " + Quoted(dir_ / "t.txt") + " --subtitles " + Quoted(dir_ / "s.srt") +
                                " --chapters " + Quoted(dir_ / "c.txt"),
                            dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    const TextEvents trace = ReadTextEvents(dir_ / "t.txt");
    ASSERT_EQ(trace.parts.size(), 41u);
    EXPECT_EQ(trace.parts[0].second, "Setup menu");
    EXPECT_EQ(trace.parts[14].second, "Scene 13: SWAPPERS MEET");
    EXPECT_EQ(trace.parts[39].second, closing);
    EXPECT_EQ(trace.parts[40].second, "Credit screen");

    // ffprobe's chapters and the chapter file: the first from the start of the video.
    std::string expected_chapters, expected_file;
    for (size_t i = 0; i < trace.parts.size(); ++i) {
      const int64_t ms = i == 0 ? 0 : trace.parts[i].first;
      char start[64];
      std::snprintf(start, sizeof start, "%lld.%03lld000", static_cast<long long>(ms / 1000),
                    static_cast<long long>(ms % 1000));
      expected_chapters += std::string(start) + "\n" + trace.parts[i].second + "\n";
      std::snprintf(start, sizeof start, "%02lld:%02lld:%02lld.%03lld ", static_cast<long long>(ms / 3600000),
                    static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                    static_cast<long long>(ms % 1000));
      expected_file += start + trace.parts[i].second + "\n";
    }
    EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of "
                            "default=nw=1:nk=1 " +
                            Quoted(file)),
              expected_chapters);
    const auto chapters = ReadFile(dir_ / "c.txt");
    EXPECT_EQ(std::string(chapters.begin(), chapters.end()), expected_file);

    // What a player reads of the tracks: picture and sound on by default, the
    // captions off, no language named; the MP4's chapter track is data, of
    // no language either, named for what it is.
    const bool mp4 = std::string(ext) == ".mp4";
    EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries stream=codec_type,codec_name:stream_disposition=default:"
                            "stream_tags=language,handler_name -of csv=p=0 " +
                            Quoted(file)),
              mp4 ? "h264,video,1,und,VideoHandler\naac,audio,1,und,SoundHandler\n"
                    "mov_text,subtitle,0,und,Captions\nbin_data,data,0,und,Chapters\n"
                  : "ffv1,video,1\nflac,audio,1\nsubrip,subtitle,0\n");
    // The subtitle stream decoded to SubRip: the file's cues and the trace's.
    // FFmpeg's SubRip writer ends the lines inside a cue with CR LF; from
    // Matroska, copied, it gives the --subtitles file's very bytes.
    const auto srt = ReadFile(dir_ / "s.srt");
    const std::string file_srt(srt.begin(), srt.end());
    std::vector<std::string> lines;
    std::istringstream in(file_srt);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string crlf;
    bool text = false;  // the line is a caption's, after its times
    for (size_t i = 0; i < lines.size(); ++i) {
      const bool more = text && !lines[i].empty() && i + 1 < lines.size() && !lines[i + 1].empty();
      crlf += lines[i] + (more ? "\r\n" : "\n");
      text = lines[i].find(" --> ") != std::string::npos || (text && !lines[i].empty());
    }
    EXPECT_EQ(CommandOutput("ffmpeg -v error -i " + Quoted(file) + " -map 0:s -f srt -"), crlf);
    if (!mp4) {
      EXPECT_EQ(CommandOutput("ffmpeg -v error -i " + Quoted(file) + " -map 0:s -c copy -f srt -"), file_srt);
    }
    const std::string decoded =
        CommandOutput("ffmpeg -v error -i " + Quoted(file) + " -map 0:s -f srt - | tr -d '\\r'");
    EXPECT_EQ(decoded, file_srt);
    EXPECT_EQ(decoded, trace.cues);
    // The texts, without the times: the script's captions one by one.
    std::string texts;
    std::istringstream cues(decoded);
    for (std::string line; std::getline(cues, line);) {
      if (line.find(" --> ") == std::string::npos && !line.empty()) texts += line + "\n";
    }
    EXPECT_EQ(texts, script_cues);
  }
}

// The titles in an MP4's chpl list, in order.
std::vector<std::string> ChplTitles(const std::filesystem::path& file) {
  const std::vector<uint8_t> b = ReadFile(file);
  const std::string_view bytes(reinterpret_cast<const char*>(b.data()), b.size());
  std::vector<std::string> titles;
  // Size and type, version and flags, four reserved bytes, the count; each
  // chapter its start (8 bytes) and its title after its length byte.
  size_t at = bytes.find("chpl");
  if (at == std::string_view::npos || at + 13 > bytes.size()) return titles;
  const int count = b[at + 12];
  at += 13;
  for (int i = 0; i < count && at + 9 <= b.size(); ++i) {
    const size_t length = b[at + 8];
    titles.emplace_back(bytes.substr(at + 9, length));
    at += 9 + length;
  }
  return titles;
}

// A report of 255 scenes has 259 parts: the .mp4's chpl list (its count is a
// byte) holds the first 255 and its chapter track all of them, and the
// capture says so in one line; it is written all the same.
TEST_F(CaptureCli, MoreChaptersThanAnMp4ChapterListHoldsAreSaid) {
  std::filesystem::create_directory(dir_ / "data");
  const auto data = CopyOfDemoData(dir_ / "data");
  std::string script;
  for (int i = 1; i <= kMaxScenes; ++i)
    script += "[photo " + std::to_string(i % 78) + "; box 8 at 150, 90]\nS" + std::to_string(i) + "\n";
  WriteFile(data / "REPORT.TXT", std::vector<uint8_t>(script.begin(), script.end()));
  const auto file = dir_ / "c.mp4";
  // Silence encodes fast.
  const Result r = Kobrix("--data " + Quoted(data) + " --keys 2,2,1 --volume 0 --capture-size 32x24 --capture " +
                              Quoted(file) + " --chapters " + Quoted(dir_ / "c.txt"),
                          dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "kobrix: " + file.string() +
                       ": 259 chapters, more than the 255 its chapter list holds: players that read that list show "
                       "the first 255, those that read the chapter track all 259\n");
  std::vector<std::string> titles;
  const auto listed = ReadFile(dir_ / "c.txt");
  std::istringstream in(std::string(listed.begin(), listed.end()));
  for (std::string line; std::getline(in, line);) titles.push_back(line.substr(line.find(' ') + 1));
  ASSERT_EQ(titles.size(), 259u);
  EXPECT_EQ(titles[256], "Scene 255: S255");
  EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries chapter_tags=title -of default=nw=1:nk=1 " + Quoted(file)),
            std::accumulate(titles.begin(), titles.end(), std::string(),
                            [](std::string a, const std::string& t) { return a + t + "\n"; }));
  EXPECT_EQ(ChplTitles(file), std::vector<std::string>(titles.begin(), titles.begin() + 255));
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

// A trace whose reader quits (SIGPIPE) and a file-size limit the video
// outgrows (SIGXFSZ) end the capture as Ctrl+C does, with 2 and a line that
// names the output: the video plays up to there, or is not there at all, and
// no temporary file is left.
TEST_F(CaptureCli, AReaderThatQuitsAndTheFileSizeLimitEndTheCaptureWithTwo) {
  const auto names = [&] {
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.insert(e.path().filename().string());
    return left;
  };
  {
    SCOPED_TRACE("the trace's reader quits");
    const auto fifo = dir_ / "fifo", file = dir_ / "c.mp4", err = dir_ / "err";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = OpenFifoReader(fifo);
    ASSERT_GE(fd, 0);
    const std::string binary = KobrixBinary().string(), data = DemoData().string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(null, 0);
      dup2(null, 1);
      dup2(e, 2);
      execl(binary.c_str(), "kobrix", "--data", data.c_str(), "--keys", "2,2,1", "--capture-size", "160x120",
            "--capture", file.c_str(), "--trace", fifo.c_str(), "--chapters", (dir_ / "c.txt").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(AwaitFirstBytes(fd));
    std::string trace;
    ASSERT_TRUE(ReadUntil(fd, trace, " play "));
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const auto said = ReadFile(err);
    EXPECT_EQ(std::string(said.begin(), said.end()), "kobrix: cannot write trace " + fifo.string() + ": Broken pipe\n");
    const double duration = std::strtod(
        CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file)).c_str(), nullptr);
    EXPECT_GT(duration, 1.0);
    EXPECT_LT(duration, 390.0);
    EXPECT_EQ(names(), (std::set<std::string>{"c.mp4", "c.txt", "err", "fifo"}));
  }
  {
    SCOPED_TRACE("the video outgrows the file-size limit");
    TempDir dir;
    const Result r = Kobrix(data_ + "--keys 2,2,1 --capture-size 160x120 --capture " + Quoted(dir / "c.mp4") +
                                " --chapters " + Quoted(dir / "c.txt"),
                            dir_, "ulimit -f 300; ");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "kobrix: cannot write " + (dir / "c.mp4").string() + ": File too large\n");
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"c.txt"});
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

// A playlist captured is one video: each entry after the one before, with a
// chapter for each, named by its directory, where the trace's round begins.
TEST_F(CaptureCli, APlaylistIsOneVideoWithAChapterForEachEntry) {
  for (const char* set : {"first", "second"}) {
    std::filesystem::create_directories(dir_ / set);
    CopyOfDemoData(dir_ / set);
    const std::string report = std::string("[photo ") + (set[0] == 'f' ? "6" : "9") +
                               "; box 34 at 100, 120] one scene\nTHE BIG SCREEN WENT UP.\n";
    WriteFile(dir_ / set / "REPORT.TXT", std::vector<uint8_t>(report.begin(), report.end()));
  }
  const std::string list = "first 3,2,2\nsecond speed=1 video=vga mood=3\n";
  WriteFile(dir_ / "list.txt", std::vector<uint8_t>(list.begin(), list.end()));
  const auto file = dir_ / "party.mkv";
  const Result r = Kobrix("--playlist " + Quoted(dir_ / "list.txt") + " --capture-size 160x120 --capture " +
                              Quoted(file) + " --trace " + Quoted(dir_ / "t.txt"),
                          dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  // Each round's exit line gives its length in the video.
  const auto bytes = ReadFile(dir_ / "t.txt");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<int64_t> ends;
  int rounds = 0;
  for (std::string line; std::getline(in, line);) {
    rounds += line.starts_with("0 round ");
    if (line.find(" exit 0") != std::string::npos) ends.push_back(std::stoll(line));
  }
  EXPECT_EQ(rounds, 2);
  ASSERT_EQ(ends.size(), 2u);
  const int64_t ms = ends[0] / 1000;
  char second[32];
  std::snprintf(second, sizeof second, "%lld.%03lld000", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of "
                          "default=nw=1:nk=1 " +
                          Quoted(file)),
            "0.000000\nfirst\n" + std::string(second) + "\nsecond\n");
  const double duration =
      std::stod(CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file)));
  EXPECT_NEAR(duration, static_cast<double>(ends[0] + ends[1]) / 1e6, 0.05);
  // The last progress line counts the whole list's show, not its last entry's.
  if (!HaveScript()) return;
  const std::vector<std::string> lines = ProgressLines(
      dir_.path(), "--playlist " + Quoted(dir_ / "list.txt") + " --capture-size 160x120 --capture " + Quoted(dir_ / "p.mkv"));
  ASSERT_FALSE(lines.empty());
  const size_t at = lines.back().find(".mkv: ");
  ASSERT_NE(at, std::string::npos) << lines.back();
  EXPECT_NEAR(std::atof(lines.back().c_str() + at + 6), duration, 0.1) << lines.back();
}

}  // namespace
}  // namespace kobrix::testing
