// What this build gives for the demo data set is what docs/golden.md lists:
// the nine data files, the trace and WAV of every answer to the menu, and the
// decoded streams of two lossless captures. A change to any byte of them
// fails here, naming the answer and the file; scripts/golden writes the list
// anew when the change is meant.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/golden/golden_list.h"
#include "tests/testing.h"

namespace kobrix::testing {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs at once: the WAV files are up to about 110 MB each, removed as soon
// as they are hashed, so this also bounds the disk the test takes.
size_t Parallel() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8); }

fs::path Program(const std::string& name) { return KobrixBinary().parent_path() / name; }

class Golden : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ReadGoldenList(GoldenListPath(), list_), "");
    const int made =
        Spawn({Program("kobrix-data").string(), "make", data_.string()}, dir_ / "make.out", dir_ / "make.err");
    ASSERT_EQ(made, 0) << Text(dir_ / "make.err");
  }
  TempDir dir_;
  fs::path data_ = dir_ / "data";
  GoldenList list_;
};

TEST_F(Golden, DemoDataSetIsTheListedOne) {
  for (const GoldenFile& f : list_.data_files) {
    EXPECT_EQ(Sha256(data_ / f.name), f.sha256) << "the demo data set's " << f.name << " differs from docs/golden.md";
  }
}

TEST_F(Golden, EveryAnswersTraceAndWavAreTheListedOnes) {
  struct Got {
    int code = -1;
    std::string err, trace, wav;
  };
  std::vector<Got> got(list_.headless.size());
  RunInParallel(got.size(), Parallel(), [&](size_t i) {
    const fs::path run = dir_ / ("run-" + std::to_string(i));
    fs::create_directory(run);
    got[i].code =
        Spawn({KobrixBinary().string(), "--headless", "--data", data_.string(), "--keys", list_.headless[i].keys,
               "--trace", (run / "trace.txt").string(), "--audio", (run / "audio.wav").string()},
              run / "out", run / "err");
    got[i].err = Text(run / "err");
    got[i].trace = Sha256(run / "trace.txt");
    got[i].wav = Sha256(run / "audio.wav");
    fs::remove_all(run);
  });
  for (size_t i = 0; i < got.size(); ++i) {
    const GoldenRun& row = list_.headless[i];
    EXPECT_EQ(got[i].code, 0) << "answer " << row.answer << " (--keys " << row.keys << "): " << got[i].err;
    const std::string trace = GoldenMismatch(row, "trace", row.first, got[i].trace);
    EXPECT_TRUE(trace.empty()) << trace;
    const std::string wav = GoldenMismatch(row, "WAV", row.second, got[i].wav);
    EXPECT_TRUE(wav.empty()) << wav;
  }
}

TEST_F(Golden, LosslessCapturesDecodeToTheListedFramesAndSound) {
  if (!fs::exists(Program("kobrix-capture"))) GTEST_SKIP() << "a build without the capture";
  if (Spawn({"ffmpeg", "-version"}, dir_ / "ffmpeg.out", dir_ / "ffmpeg.err") != 0) GTEST_SKIP() << "no ffmpeg";
  struct Got {
    int code = -1;
    std::string err, video, audio;
  };
  std::vector<Got> got(list_.captures.size());
  RunInParallel(got.size(), Parallel(), [&](size_t i) {
    const GoldenRun& row = list_.captures[i];
    const fs::path run = dir_ / ("capture-" + std::to_string(i));
    fs::create_directory(run);
    const fs::path mkv = run / "c.mkv";
    std::vector<std::string> args = {KobrixBinary().string(), "--data", data_.string(), "--keys", row.keys};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"--capture", mkv.string()});
    got[i].code = Spawn(args, run / "out", run / "err");
    got[i].err = Text(run / "err");
    for (auto [stream, hash] : {std::pair{"0:v", &got[i].video}, std::pair{"0:a", &got[i].audio}}) {
      const fs::path md5 = run / "framemd5";
      if (Spawn({"ffmpeg", "-v", "error", "-i", mkv.string(), "-map", stream, "-fflags", "+bitexact", "-f", "framemd5",
                 "-"},
                md5, run / "ffmpeg.err") == 0) {
        *hash = Sha256(md5);
      }
    }
    fs::remove_all(run);
  });
  for (size_t i = 0; i < got.size(); ++i) {
    const GoldenRun& row = list_.captures[i];
    EXPECT_EQ(got[i].code, 0) << "capture of answer " << row.answer << " (--keys " << row.keys << "): " << got[i].err;
    const std::string video = GoldenMismatch(row, "capture's decoded video (framemd5)", row.first, got[i].video);
    EXPECT_TRUE(video.empty()) << video;
    const std::string audio = GoldenMismatch(row, "capture's decoded audio (framemd5)", row.second, got[i].audio);
    EXPECT_TRUE(audio.empty()) << audio;
  }
}

}  // namespace
}  // namespace kobrix::testing
