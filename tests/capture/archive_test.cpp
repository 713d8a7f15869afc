// kobrix --archive as a user runs it: every checksum the manifest publishes
// verifies with sha256sum and ffmpeg alone, the copy to upload is 60 frames a
// second at its size and shows what the headless run dumps, and what it
// refuses leaves nothing behind. The runs are kept short: a data set whose
// own REPORT.TXT has two scenes (some 64 s of show, at 320x240), and the demo
// set at the full 2880x2160 for the second it takes to answer the menu.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "display/timebase.h"
#include "tests/capture/capture_testing.h"
#include "tests/show/show_testing.h"
#include "tests/testing.h"

namespace kobrix::testing {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string err;
};

Result Kobrix(const std::string& args, const TempDir& io) {
  const std::string cmd = Quoted(KobrixBinary()) + " " + args + " >/dev/null 2>" + Quoted(io / "err") + " </dev/null";
  const int status = std::system(cmd.c_str());
  const auto err = ReadFile(io / "err");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end())};
}

std::string Text(const fs::path& file) {
  const auto bytes = ReadFile(file);
  return std::string(bytes.begin(), bytes.end());
}

// The part of the manifest from "key": up to the bracket that closes its list.
std::string ListOf(const std::string& manifest, const std::string& key) {
  const size_t at = manifest.find("\"" + key + "\": [");
  if (at == std::string::npos) return "";
  return manifest.substr(at, manifest.find(']', at) - at);
}

// A list of files in the manifest as sha256sum -c takes it.
std::string SumLines(const std::string& manifest, const std::string& key) {
  const std::string list = ListOf(manifest, key);
  // Each entry: {"name": "N", "bytes": B, "sha256": "H"}
  std::string lines;
  const std::string name = "{\"name\": \"", sha = "\"sha256\": \"";
  for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
    const size_t from = at + name.size(), hash = list.find(sha, at);
    if (hash == std::string::npos) break;
    lines += list.substr(hash + sha.size(), 64) + "  " + list.substr(from, list.find('"', from) - from) + "\n";
  }
  return lines;
}

// The hashes of a list of the manifest's "framemd5".
std::vector<std::string> Md5List(const std::string& manifest, const std::string& key) {
  const size_t at = manifest.find("\"framemd5\"");
  const std::string list = at == std::string::npos ? "" : ListOf(manifest.substr(at), key);
  std::vector<std::string> out;
  for (size_t at = list.find('"', list.find('[')); at != std::string::npos; at = list.find('"', at + 1)) {
    const size_t end = list.find('"', at + 1);
    if (end == std::string::npos) break;
    out.push_back(list.substr(at + 1, end - at - 1));
    at = end;
  }
  return out;
}

// sha256sum -c over lines in dir: its exit status.
int Sha256Check(const fs::path& dir, const std::string& lines, const TempDir& io) {
  std::ofstream(io / "sums") << lines;
  int status = -1;
  CommandOutput("cd " + Quoted(dir) + " && sha256sum -c --quiet " + Quoted(io / "sums") + " 2>&1", &status);
  return status;
}

// One frame as RGB, picked by ffmpeg's filter (a select= or trim= chain), the
// last of those it passes.
std::vector<uint8_t> FrameRgb(const fs::path& file, const std::string& filter, const TempDir& io) {
  const fs::path out = io / "frame.ppm";
  fs::remove(out);
  CommandOutput("ffmpeg -v fatal -i " + Quoted(file) + " -map 0:v:0 -vf " + Quoted(filter) +
                " -fps_mode passthrough -update 1 -y " + Quoted(out));
  const std::string ppm = Text(out);
  // P6, width, height, 255, one white-space byte, the pixels.
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  if (magic != "P6" || !in) return {};
  const size_t from = static_cast<size_t>(in.tellg()) + 1;
  return std::vector<uint8_t>(ppm.begin() + static_cast<ptrdiff_t>(from), ppm.end());
}

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpegTools()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  }

  // Everything a reader can check with sha256sum and ffmpeg: the files are
  // the archive's, each hash of the manifest and of SHA256SUMS verifies (the
  // data files' in data), the master's per-frame MD5s are ffmpeg's, the
  // master's sound is music.wav, and both videos are at w x h, the copy to
  // upload at a constant 60 frames a second.
  void CheckArchive(const fs::path& dir, const fs::path& data, int w, int h, size_t data_files) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"master.mkv", "upload.mp4", "trace.txt", "captions.srt", "chapters.txt",
                                            "music.wav", "framemd5.txt", "manifest.json", "README.txt", "SHA256SUMS"}));
    const std::string manifest = Text(dir / "manifest.json");
    EXPECT_EQ(Sha256Check(dir, Text(dir / "SHA256SUMS"), io_), 0);
    const std::string files = SumLines(manifest, "files");
    EXPECT_EQ(std::count(files.begin(), files.end(), '\n'), 7) << files;
    EXPECT_EQ(Sha256Check(dir, files, io_), 0) << files;
    const std::string inputs = SumLines(manifest, "data");
    EXPECT_EQ(static_cast<size_t>(std::count(inputs.begin(), inputs.end(), '\n')), data_files) << inputs;
    EXPECT_EQ(Sha256Check(data, inputs, io_), 0) << inputs;
    // A changed byte is caught.
    std::string wrong = files;
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    EXPECT_NE(Sha256Check(dir, wrong, io_), 0);

    // ffmpeg's own framemd5 of the master, stream by stream.
    std::istringstream lines(CommandOutput("ffmpeg -v error -i " + Quoted(dir / "master.mkv") +
                                           " -map 0:v:0 -map 0:a:0 -fps_mode passthrough -f framemd5 -"));
    std::vector<std::string> ffmpeg[2];
    std::string framemd5_txt;
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      const int stream = std::atoi(line.c_str());
      ASSERT_TRUE(stream == 0 || stream == 1) << line;
      ffmpeg[stream].push_back(line.substr(line.rfind(' ') + 1));
    }
    for (int s = 0; s < 2; ++s) {
      for (const std::string& m : ffmpeg[s]) framemd5_txt += std::to_string(s) + ", " + m + "\n";
    }
    ASSERT_FALSE(ffmpeg[0].empty());
    ASSERT_FALSE(ffmpeg[1].empty());
    EXPECT_EQ(Md5List(manifest, "video"), ffmpeg[0]);
    EXPECT_EQ(Md5List(manifest, "audio"), ffmpeg[1]);
    EXPECT_EQ(Text(dir / "framemd5.txt"), framemd5_txt);
    EXPECT_EQ(DecodedSound(dir / "master.mkv"), DecodedSound(dir / "music.wav"));

    const struct {
      const char* file;
      const char* video;
      const char* audio;
      const char* subtitles;
    } videos[] = {{"master.mkv", "ffv1", "flac", "subrip"}, {"upload.mp4", "h264", "aac", "mov_text"}};
    for (const auto& v : videos) {
      SCOPED_TRACE(v.file);
      EXPECT_EQ(StreamField(dir / v.file, "v", "codec_name"), v.video);
      EXPECT_EQ(StreamField(dir / v.file, "a", "codec_name"), v.audio);
      EXPECT_EQ(StreamField(dir / v.file, "s", "codec_name"), v.subtitles);
      EXPECT_EQ(StreamField(dir / v.file, "v", "width"), std::to_string(w));
      EXPECT_EQ(StreamField(dir / v.file, "v", "height"), std::to_string(h));
    }
    EXPECT_EQ(StreamField(dir / "upload.mp4", "v", "r_frame_rate"), "60/1");
    EXPECT_EQ(StreamField(dir / "upload.mp4", "v", "avg_frame_rate"), "60/1");
  }

  // The demo set with a REPORT.TXT of its own: the built-in script's first
  // two scenes, the first caption's first word changed.
  fs::path TwoSceneSet() {
    fs::create_directory(io_ / "data");
    const fs::path data = CopyOfDemoData(io_ / "data");
    std::string script = Text(testing::SourceDir() / "show/report.txt");
    const size_t first = script.find("\n[animation 1;") + 1;
    const size_t third = script.find("\n[", script.find("\n[", first) + 1) + 1;
    script = script.substr(first, third - first);
    const size_t noon = script.find("FRIDAY NOON");
    EXPECT_NE(noon, std::string::npos);
    std::ofstream(data / "REPORT.TXT", std::ios::binary) << script.replace(noon, 6, "MONDAY");
    return data;
  }

  TempDir io_;
};

// FFmpeg's own EBU R128 measurement of a file's sound.
struct Measured {
  double integrated = 0;  // LUFS
  double true_peak = 0;   // dBTP
};
Measured FfmpegLoudness(const fs::path& file) {
  const std::string out =
      CommandOutput("ffmpeg -nostats -i " + Quoted(file) + " -map 0:a:0 -af ebur128=peak=true -f null - 2>&1");
  Measured m{NAN, NAN};
  const size_t summary = out.rfind("Summary:");
  if (summary == std::string::npos) return m;
  // "Integrated loudness:\n    I:  -14.0 LUFS" ... "True peak:\n    Peak:  -2.4 dBFS"
  const auto number_after = [&](const char* heading, const char* label) {
    const size_t h = out.find(heading, summary);
    const size_t l = h == std::string::npos ? h : out.find(label, h);
    return l == std::string::npos ? NAN : std::strtod(out.c_str() + l + std::strlen(label), nullptr);
  };
  m.integrated = number_after("Integrated loudness:", "I:");
  m.true_peak = number_after("True peak:", "Peak:");
  return m;
}

// A number of the manifest's "loudness", by its key, within the part named.
double ManifestNumber(const std::string& manifest, const std::string& part, const std::string& key) {
  const size_t at = manifest.find("\"" + part + "\": {", manifest.find("\"loudness\""));
  const std::string rest = at == std::string::npos ? "" : manifest.substr(at, manifest.find('}', at) - at);
  const size_t value = rest.find("\"" + key + "\": ");
  return value == std::string::npos ? NAN : std::strtod(rest.c_str() + value + key.size() + 4, nullptr);
}

// A set with its own two-scene report, on the VESA path, whose last text is
// held a second: 64 s of show. At 61.5 s the master shows exactly the frame
// the headless run dumps for that instant, scaled by nearest neighbour, and
// the copy to upload shows it as closely as H.264 keeps it.
TEST_F(Archive, EveryChecksumVerifiesAndTheUploadShowsTheFrameOnScreen) {
  const fs::path data = TwoSceneSet();
  const fs::path dir = io_ / "archive";
  fs::create_directory(dir);  // an empty directory takes the archive
  const std::string run = "--data " + Quoted(data) + " --keys 1,1,1";
  const Result r = Kobrix(run + " --hold 1 --capture-size 320x240 --scale nearest --archive " + Quoted(dir), io_);
  ASSERT_EQ(r.code, 0) << r.err;
  CheckArchive(dir, data, 320, 240, 10);
  const std::string manifest = Text(dir / "manifest.json");
  EXPECT_NE(manifest.find("\"report_script\": \"REPORT.TXT\""), std::string::npos);
  EXPECT_NE(manifest.find("\"keys\": \"1,1,1\""), std::string::npos);
  EXPECT_NE(Text(dir / "captions.srt").find("MONDAY NOON"), std::string::npos);
  EXPECT_NE(Text(dir / "README.txt").find("sha256sum -c SHA256SUMS"), std::string::npos);

  // The frame on the screen at 61.5 s, and its headless dump.
  const std::vector<int64_t> frames = ReadTrace(dir / "trace.txt").frames;
  const Ticks at = 3690 * kTicksPerSecond / 60;  // 61.5 s, a whole tick
  size_t n = 0;
  while (n + 1 < frames.size() && TickOf(frames[n + 1]) <= at) ++n;
  ASSERT_GT(frames.size(), n + 1) << "the run ends before 61.5 s";
  const fs::path dumps = io_ / "dumps";
  Kobrix("--headless " + run + " --dump " + Quoted(dumps) + " --dump-frames " + std::to_string(n), io_);
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06zu.png", n);
  int dw = 0, dh = 0;
  const std::vector<uint8_t> dump = PngRgb(dumps / name, dw, dh);
  ASSERT_FALSE(dump.empty()) << name;
  std::vector<uint8_t> scaled(320 * 240 * 3);
  for (int v = 0; v < 240; ++v) {
    for (int u = 0; u < 320; ++u) {
      const size_t from = (static_cast<size_t>((2 * v + 1) * dh / 480) * dw + (2 * u + 1) * dw / 640) * 3;
      std::copy_n(&dump[from], 3, &scaled[(static_cast<size_t>(v) * 320 + u) * 3]);
    }
  }
  const std::vector<uint8_t> master = FrameRgb(dir / "master.mkv", "trim=end=61.5", io_);
  EXPECT_TRUE(master == scaled) << "the master's frame at 61.5 s is not " << name;
  const std::vector<uint8_t> upload = FrameRgb(dir / "upload.mp4", "select=eq(n\\,3690)", io_);
  ASSERT_EQ(upload.size(), scaled.size());
  double squares = 0;
  for (size_t i = 0; i < scaled.size(); ++i) squares += std::pow(upload[i] - scaled[i], 2);
  const double psnr = 10 * std::log10(255.0 * 255.0 * static_cast<double>(scaled.size()) / std::max(squares, 1.0));
  EXPECT_GT(psnr, 30) << "the upload's frame 3690 is not " << name;
}

// At the full size, of the second it takes to answer two of the menu's
// questions: the key script runs dry there, and the archive is that run's
// record, ending with the show's exit code and message, said once.
TEST_F(Archive, AtTheFullSizeTheUploadIs2880x2160At60) {
  const fs::path dir = io_ / "full";
  const Result r = Kobrix("--data " + Quoted(DemoData()) + " --keys 2@0.5,2@1 --archive " + Quoted(dir), io_);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "kobrix: the key script has no key left for the menu, which "
            "waits for one: give its answers with --keys, for example --keys 2,2,1\n");
  CheckArchive(dir, DemoData(), 2880, 2160, 9);
  const std::string manifest = Text(dir / "manifest.json");
  EXPECT_NE(manifest.find("\"report_script\": \"built in\""), std::string::npos);
  EXPECT_NE(manifest.find("\"exit_code\": 2"), std::string::npos);
  EXPECT_EQ(FrameTimes(dir / "upload.mp4").size(), 60u);
}

// What --archive refuses ends with 2 and one line naming it, and leaves the
// directory as it was and nothing beside it.
TEST_F(Archive, ARefusedArchiveLeavesNothing) {
  const std::string data = "--data " + Quoted(DemoData()) + " --keys 2@0.5 ";
  fs::create_directory(io_ / "full");
  std::ofstream(io_ / "full" / "keep.txt") << "mine";
  std::ofstream(io_ / "file") << "mine";
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--archive " + Quoted(io_ / "full"), "--archive " + (io_ / "full").string() + ": it holds files"},
      {"--archive " + Quoted(io_ / "file"), "--archive " + (io_ / "file").string() + ": it is not a directory"},
      {"--archive " + Quoted(io_ / "new") + " --capture x.mkv", "--capture is not for --archive"},
      {"--archive " + Quoted(io_ / "new") + " --fps 30", "--fps is not for --archive"},
      {"--archive " + Quoted(io_ / "new") + " --trace t.txt", "--trace is not for --archive"},
      {"--archive " + Quoted(io_ / "new") + " --data " + Quoted(io_ / "nowhere"),
       "no data set in " + (io_ / "nowhere").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Kobrix((c.args.find("--data") != std::string::npos ? "--keys 2@0.5 " : data) + c.args, io_);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // One line, and the parser's pointer to --help after it.
    std::istringstream lines(r.err);
    int said = 0;
    for (std::string line; std::getline(lines, line);) said += !line.starts_with("Try ");
    EXPECT_EQ(said, 1) << r.err;
  }
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(io_.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"full", "file", "err"}));
  EXPECT_EQ(Text(io_ / "full" / "keep.txt"), "mine");
  EXPECT_EQ(Text(io_ / "file"), "mine");
}

// Ctrl+C during the run ends it with 130, and neither DIR nor the hidden
// directory it was being made in is left.
TEST_F(Archive, CtrlCLeavesNothing) {
  const std::string cmd = "timeout --preserve-status -s INT 1 " + Quoted(KobrixBinary()) + " --data " +
                          Quoted(DemoData()) + " --keys 2,2,1 --capture-size 160x120 --archive " +
                          Quoted(io_ / "stopped") + " >/dev/null 2>" + Quoted(io_ / "err") + " </dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << Text(io_ / "err");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(io_.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"err"}));
}

// The whole show (395 s, at 160x120) with --loudness -14: FFmpeg measures
// the copy to upload at -14 LUFS and its true peak at most -1 dBTP; the
// master keeps the show's own sound, the loudness the manifest gives for it.
TEST_F(Archive, LoudnessBringsTheUploadToItsTargetAndLeavesTheMaster) {
  const fs::path dir = io_ / "loud";
  const Result r = Kobrix(
      "--data " + Quoted(DemoData()) + " --keys 2,2,1 --capture-size 160x120 --loudness -14 --archive " + Quoted(dir),
      io_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // reached: nothing to say
  CheckArchive(dir, DemoData(), 160, 120, 9);
  const Measured upload = FfmpegLoudness(dir / "upload.mp4");
  EXPECT_NEAR(upload.integrated, -14, 0.5);
  EXPECT_LE(upload.true_peak, -1.0);
  const Measured master = FfmpegLoudness(dir / "master.mkv");
  const std::string manifest = Text(dir / "manifest.json");
  EXPECT_NEAR(ManifestNumber(manifest, "master", "integrated_lufs"), master.integrated, 0.2)
      << manifest.substr(0, 2000);
  EXPECT_NEAR(ManifestNumber(manifest, "master", "true_peak_dbtp"), master.true_peak, 0.3);
  EXPECT_GT(ManifestNumber(manifest, "master", "range_lu"), 0);
  EXPECT_GT(std::fabs(master.integrated + 14), 0.5) << "the master would be scaled unseen";
  EXPECT_NEAR(ManifestNumber(manifest, "upload", "integrated_lufs"), -14, 0.01);
  EXPECT_NE(Text(dir / "README.txt").find("upload.mp4 is raised by"), std::string::npos);
}

// Where one gain to the target would lift the true peak past -1 dBTP (the
// two-scene set's quieter start), the sound stops at -1 dBTP and the run says
// so; --audio takes the same gain, measured at its own rate, and a lower
// target lowers the sound.
TEST_F(Archive, LoudnessNeverPassesMinusOneDbtpAndSaysWhenItFallsShort) {
  const fs::path data = TwoSceneSet();
  const std::string run = "--data " + Quoted(data) + " --keys 1,1,1";
  const fs::path capture = io_ / "c.mp4";
  const Result r = Kobrix(run + " --hold 1 --capture-size 160x120 --loudness -14 --capture " + Quoted(capture), io_);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string said = "kobrix: --loudness -14.0: the show's sound reaches only ";
  const size_t at = r.err.find(said);
  ASSERT_NE(at, std::string::npos) << r.err;
  char* unit = nullptr;
  const double reached = std::strtod(r.err.c_str() + at + said.size(), &unit);
  EXPECT_EQ(std::string(unit, r.err.find('\n', at) - static_cast<size_t>(unit - r.err.c_str())).find(" LUFS, raised "),
            0u);
  EXPECT_NE(r.err.find(" dB to a true peak of -1.0 dBTP\n", at), std::string::npos) << r.err;
  const Measured loud = FfmpegLoudness(capture);
  EXPECT_LE(loud.true_peak, -1.0);
  EXPECT_GT(loud.true_peak, -2.0);  // raised as far as it goes
  EXPECT_NEAR(loud.integrated, reached, 0.5);
  EXPECT_LT(loud.integrated, -14.5);

  for (const char* target : {"-14", "-23"}) {
    SCOPED_TRACE(target);
    const fs::path wav = io_ / "a.wav";
    const Result a = Kobrix("--headless " + run + ",x@64 --audio " + Quoted(wav) + " --loudness " + target, io_);
    ASSERT_EQ(a.code, 0) << a.err;
    const Measured w = FfmpegLoudness(wav);
    EXPECT_LE(w.true_peak, -1.0);
    if (std::string(target) == "-23") {
      EXPECT_NEAR(w.integrated, -23, 0.5);
    } else {
      EXPECT_NE(a.err.find("reaches only"), std::string::npos) << a.err;
    }
  }
  for (const char* bad : {"0", "-61", "abc", "-inf", "nan", "-14x", ""}) {
    const Result b = Kobrix(run + " --loudness '" + std::string(bad) + "' --capture " + Quoted(capture), io_);
    EXPECT_EQ(b.code, 2) << bad;
    EXPECT_NE(b.err.find("bad loudness"), std::string::npos) << b.err;
  }
}

}  // namespace
}  // namespace kobrix::testing
