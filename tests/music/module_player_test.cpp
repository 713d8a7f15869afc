// The module player: every signature the show's player knows loads and
// sounds, and the headless WAV output follows the show's virtual time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "host/music/looping_module.h"
#include "host/music/wav.h"
#include "tests/testing.h"
#include "tests/music/mod_writer.h"
#include "tools/data/demo/data_set.h"

namespace kobrix::testing {
namespace {

// Works on the interleaved values, both sides together, and gives 0 for an empty vector instead of
// dividing by zero.
double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// The buffer is interleaved stereo, two values a frame: 0.5 seconds is 22050 frames and 44100
// values.
std::vector<int16_t> RenderSeconds(LoopingModule& m, double seconds) {
  std::vector<int16_t> out(2 * static_cast<size_t>(seconds * 44100));
  m.Render(44100, out);
  return out;
}

TEST(ModulePlayer, EverySignatureLoadsWithItsChannelsAndSounds) {
  TempDir dir;
  const struct {
    const char* signature;
    int channels;
  } cases[] = {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signature);
    // The first letter alone keeps the names apart: M, F, 6, 8 and O.
    const auto file = dir / (std::string(c.signature, 1) + ".mod");
    WriteFile(file, MakeTestModule(c.signature, c.channels));
    std::string error;
    auto m = LoopingModule::Load(file, "linear", error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->channels(), c.channels);
    EXPECT_GT(Rms(RenderSeconds(*m, 0.5)), 500);
  }
}

TEST(ModulePlayer, RealModulesLoadAndSound) {
  const std::filesystem::path dir = SourceDir() / ".." / "shared" / "testdata" / "modules";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no test modules at " << dir;
  const struct {
    const char* file;
    int channels;
    bool sounds;  // zob-the-zob's samples are all empty
  } cases[] = {{"ZONE-2A.mod", 4, true},          {"Strange.mod", 4, true},
               {"Strange-FLT4-derived.mod", 4, true}, {"zob-the-zob.mod", 4, false},
               {"bonus.ft", 6, true},             {"TestModFive.mod", 8, true},
               {"TestModFive-OCTA-derived.mod", 8, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The files are optional one by one, so a partial collection still tests what it has.
    if (!std::filesystem::exists(dir / c.file)) continue;
    std::string error;
    auto m = LoopingModule::Load(dir / c.file, "linear", error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->channels(), c.channels);
    const double rms = Rms(RenderSeconds(*m, 4.0));
    if (c.sounds) {
      EXPECT_GT(rms, 100);
    } else {
      // Exactly zero, not just quiet: empty samples must leave the mix untouched, which also rules
      // out added dither.
      EXPECT_EQ(rms, 0);
    }
  }
}

TEST(ModulePlayer, FilesThatAreNoModuleOrCannotBeReadDoNotLoadAndNameTheFile) {
  TempDir dir;
  // 3000 bytes is well past the 1084-byte header, so these two are refused for their content and
  // not for being short.
  WriteFile(dir / "noise.mod", std::vector<uint8_t>(3000, 0x5A));
  WriteFile(dir / "ff.mod", std::vector<uint8_t>(3000, 0xFF));
  WriteFile(dir / "empty.mod", {});
  std::filesystem::create_directory(dir / "dir.mod");
  // The link leads to a device that never ends, and a plain open of the FIFO below would block for
  // want of a writer. Load and Probe have to find out the file type before they read, or this test
  // hangs.
  std::filesystem::create_symlink("/dev/zero", dir / "zero.mod");
  ASSERT_EQ(mkfifo((dir / "fifo.mod").c_str(), 0600), 0);
  // Sparse: no disk is used for it.
  WriteFile(dir / "huge.mod", MakeTestModule("M.K.", 4));
  // One byte over 64 MiB. The file starts as a valid module, so that its size is the only ground
  // for refusal; locked.mod is valid for the same reason.
  std::filesystem::resize_file(dir / "huge.mod", (64 << 20) + 1);
  WriteFile(dir / "locked.mod", MakeTestModule("M.K.", 4));
  std::filesystem::permissions(dir / "locked.mod", std::filesystem::perms::none);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"absent.mod", "No such file"},     {"noise.mod", "no module"},        {"ff.mod", "no module"},
      {"empty.mod", "no module"},         {"dir.mod", "not a regular file"}, {"zero.mod", "not a regular file"},
      {"fifo.mod", "not a regular file"}, {"huge.mod", "too large"},         {"locked.mod", "Permission denied"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "locked.mod" && geteuid() == 0) continue;  // root reads it anyway
    std::string error, probe_error;
    // Load and Probe are held to the same two things: the message contains the full path and the
    // reason.
    EXPECT_FALSE(LoopingModule::Load(dir / c.name, "linear", error));
    EXPECT_NE(error.find((dir / c.name).string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(LoopingModule::Probe(dir / c.name, probe_error));
    EXPECT_NE(probe_error.find((dir / c.name).string()), std::string::npos) << probe_error;
    EXPECT_NE(probe_error.find(c.reason), std::string::npos) << probe_error;
  }
}

// The headless run probes where the player loads: the answer must be the
// load's for every module we have, whole and damaged as the fault table
// damages them, and cut short anywhere.
TEST(ModulePlayer, ProbeAnswersAsTheLoadDoes) {
  TempDir dir;
  std::string error;
  // The demo set goes into its own subdirectory, apart from the modules written into dir below.
  ASSERT_TRUE(kobrix::data::MakeDataSet(dir / "demo", error)) << error;
  std::vector<std::filesystem::path> sources;
  for (const char* m : {"KOBRIX05.RVX", "KOBRIX06.RVX", "KOBRIX07.RVX", "KOBRIX08.RVX"}) {
    sources.push_back(dir / "demo" / m);
  }
  const auto real = SourceDir() / ".." / "shared" / "testdata" / "modules";
  if (std::filesystem::is_directory(real)) {
    for (const auto& e : std::filesystem::directory_iterator(real)) {
      if (e.path().extension() != ".md") sources.push_back(e.path());
    }
  }
  const std::pair<const char*, int> signatures[] = {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8}};
  for (const auto& [signature, channels] : signatures) {
    sources.push_back(dir / (std::string(signature, 1) + ".mod"));
    WriteFile(sources.back(), MakeTestModule(signature, channels));
  }
  int loads = 0, refusals = 0;
  for (const auto& source : sources) {
    const std::vector<uint8_t> whole = ReadFile(source);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> forms = {
        {"whole", whole}, {"ff", std::vector<uint8_t>(whole.size(), 0xFF)}};
    // The generator is seeded anew for each source, so the garbage is the same in every run and a
    // failure can be repeated.
    std::mt19937 random(12345);
    std::vector<uint8_t> garbage(whole.size());
    std::generate(garbage.begin(), garbage.end(), [&] { return static_cast<uint8_t>(random()); });
    forms.emplace_back("garbage", garbage);
    // Cut inside the header, at its end and through the patterns and samples.
    for (size_t cut : {size_t{20}, size_t{600}, size_t{1083}, size_t{1084}, size_t{1500}, whole.size() / 3,
                       whole.size() / 2, whole.size() - 1}) {
      // Drops cuts that would not shorten the file. A four-channel test module has 1084 + 1024 +
      // 64 = 2172 bytes, so it is also cut at 724, 1086 and 2171. For an empty source, size() - 1
      // wraps to a huge value and is dropped here too.
      if (cut >= whole.size()) continue;
      forms.emplace_back("cut " + std::to_string(cut),
                         std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    for (const auto& [form, bytes] : forms) {
      SCOPED_TRACE(source.filename().string() + " " + form);
      // Each form overwrites the same file, so the name cannot influence either answer; the trace
      // above tells which source and form failed.
      const auto file = dir / "probed.mod";
      WriteFile(file, bytes);
      std::string load_error, probe_error;
      const bool loads_here = LoopingModule::Load(file, "linear", load_error) != nullptr;
      // Only the yes or no is compared. The two messages are printed on a mismatch but need not be
      // equal.
      EXPECT_EQ(LoopingModule::Probe(file, probe_error), loads_here) << load_error << probe_error;
      ++(loads_here ? loads : refusals);
    }
  }
  // Both answers occur, or the comparison says nothing.
  EXPECT_GT(loads, 0);
  EXPECT_GT(refusals, 0);
}

// All three load the same file, so a difference in the output can only come from the interpolation
// name. The square wave suits this, as its steep edges are where the methods differ.
TEST(ModulePlayer, InterpolationNamesReachTheMixer) {
  TempDir dir;
  WriteFile(dir / "a.mod", MakeTestModule("M.K.", 4));
  std::string error;
  auto none = LoopingModule::Load(dir / "a.mod", "none", error);
  auto linear = LoopingModule::Load(dir / "a.mod", "linear", error);
  auto sinc = LoopingModule::Load(dir / "a.mod", "sinc", error);
  ASSERT_TRUE(none && linear && sinc);
  const auto a = RenderSeconds(*none, 0.2), b = RenderSeconds(*linear, 0.2), c = RenderSeconds(*sinc, 0.2);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
}

// The samples of a WAV file written by WavMusic, after checking its header.
std::vector<int16_t> ReadWav(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = ReadFile(file);
  EXPECT_GE(bytes.size(), 44u);
  // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
  // this return guards the reads below.
  if (bytes.size() < 44) return {};
  // Little-endian. The top byte is widened to unsigned first, because shifting it by 24 as an int
  // could reach the sign bit.
  auto u32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; };
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  // The RIFF size leaves out its own first 8 bytes, the data size at offset 40 the whole 44-byte
  // header. For 1000 stereo frames of 4 bytes the file has 4044 bytes and the fields hold 4036 and
  // 4000.
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(40), bytes.size() - 44);
  std::vector<int16_t> s((bytes.size() - 44) / 2);
  // Low byte first; the cast restores the sign, so the bytes B0 FF become -80.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
  return s;
}

// Takes frames and doubles them into value indexes, with to_frame excluded. The range is cut at
// the end of the vector, so one that lies wholly past it counts as zero; a caller who cares about
// length must check the size separately.
bool AllZero(const std::vector<int16_t>& s, int64_t from_frame, int64_t to_frame) {
  for (int64_t i = 2 * from_frame; i < 2 * to_frame && i < static_cast<int64_t>(s.size()); ++i) {
    if (s[i] != 0) return false;
  }
  return true;
}

TEST(WavMusic, FollowsPlayAndStopToTheSample) {
  TempDir dir;
  WriteFile(dir / "KOBRIX07.RVX", MakeTestModule("M.K.", 4));
  HeadlessHost host({}, 0);
  WavMusic wav("linear");
  std::string error;
  ASSERT_TRUE(wav.Open(dir / "out.wav", error)) << error;
  Machine m(host, nullptr, dir.path(), wav);
  m.display.SetVideoMode(0x13);
  // Lets time pass before Play, so that the file has a silent stretch in front whose end can be
  // checked.
  m.display.WaitRetraces(7);
  m.music.Play("KOBRIX07.RVX");
  ASSERT_TRUE(m.music.playing());
  const Ticks started = host.Now();
  m.display.WaitRetraces(50);
  const Ticks stopped = host.Now();
  m.music.Stop();
  m.display.WaitRetraces(30);
  const Ticks end = host.Now();
  // Finish gets the end time, later than the stop, and the silence after the music must fill the
  // file up to it.
  ASSERT_TRUE(wav.Finish(end, error)) << error;

  const std::vector<int16_t> s = ReadWav(dir / "out.wav");
  ASSERT_EQ(static_cast<int64_t>(s.size()), 2 * WavFramesAt(end));
  EXPECT_TRUE(AllZero(s, 0, WavFramesAt(started)));
  // The 64 frames, about 1.5 ms, on the inner side of each edge must hold sound, while the checks
  // for zeros run right up to the edges. Music that starts late or stops early by more than that
  // fails, and so does any that spills over.
  EXPECT_FALSE(AllZero(s, WavFramesAt(started), WavFramesAt(started) + 64));
  EXPECT_FALSE(AllZero(s, WavFramesAt(stopped) - 64, WavFramesAt(stopped)));
  EXPECT_TRUE(AllZero(s, WavFramesAt(stopped), WavFramesAt(end)));
}

// The same music twice gives the same bytes: nothing random (such as dither)
// is mixed in.
TEST(WavMusic, TwoRunsWriteTheSameFile) {
  TempDir dir;
  WriteFile(dir / "KOBRIX07.RVX", MakeTestModule("8CHN", 8));
  for (const char* out : {"a.wav", "b.wav"}) {
    // Host, writer and machine are new for each run, so both start from the same state and clock.
    HeadlessHost host({}, 0);
    WavMusic wav("linear");
    std::string error;
    ASSERT_TRUE(wav.Open(dir / out, error)) << error;
    Machine m(host, nullptr, dir.path(), wav);
    m.music.Play("KOBRIX07.RVX");
    ASSERT_TRUE(m.music.playing());
    m.display.WaitRetraces(140);
    m.music.Stop();
    ASSERT_TRUE(wav.Finish(host.Now(), error)) << error;
  }
  const auto a = ReadWav(dir / "a.wav");
  // Two silent files would be equal as well, so the comparison counts only if there is sound.
  EXPECT_GT(Rms(a), 100);
  EXPECT_EQ(a, ReadWav(dir / "b.wav"));
}

TEST(WavMusic, MissingModuleLeavesSilenceOfTheRunsLength) {
  TempDir dir;
  HeadlessHost host({}, 0);
  WavMusic wav("linear");
  std::string error;
  ASSERT_TRUE(wav.Open(dir / "out.wav", error));
  Machine m(host, nullptr, dir.path(), wav);
  // The directory holds no such module. Play must leave the player stopped without ending the run,
  // and the later Stop must be harmless too.
  m.music.Play("KOBRIX05.RVX");
  EXPECT_FALSE(m.music.playing());
  m.display.WaitRetraces(20);
  m.music.Stop();
  ASSERT_TRUE(wav.Finish(host.Now(), error));
  const std::vector<int16_t> s = ReadWav(dir / "out.wav");
  EXPECT_EQ(static_cast<int64_t>(s.size()), 2 * WavFramesAt(host.Now()));
  EXPECT_TRUE(AllZero(s, 0, WavFramesAt(host.Now())));
}

TEST(WavMusic, UnwritableFileIsRefused) {
  WavMusic wav("linear");
  std::string error;
  // The parent directory does not exist, which makes the open fail even for root, unlike a file
  // without permissions.
  EXPECT_FALSE(wav.Open("/nonexistent-dir/out.wav", error));
  EXPECT_NE(error.find("/nonexistent-dir/out.wav"), std::string::npos);
}

// The whole show headless on the demo data set: silence up to the first
// play, music after it.
TEST(WavMusic, HeadlessRunOnTheDemoDataSet) {
  TempDir dir;
  std::string error;
  if (!kobrix::data::MakeDataSet(dir.path(), error)) GTEST_SKIP() << "no demo data set: " << error;
  const std::string cmd = KobrixBinary().string() + " --headless --keys 2,2,1 --audio " + (dir / "out.wav").string() +
                          " --trace " + (dir / "trace.txt").string() + " --data " + dir.path().string() +
                          " >/dev/null 2>&1";
  // The show's own output is discarded, so a failure here shows only as a nonzero status.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream trace(dir / "trace.txt");
  // Stays -1 if the trace has no play event, which the assertion after the loop catches.
  int64_t play_us = -1;
  // A line holds a time in microseconds and then the event name. Only the first play matters, and
  // a line that does not parse leaves event empty and is passed over.
  for (std::string line; std::getline(trace, line);) {
    std::istringstream in(line);
    int64_t us;
    std::string event;
    in >> us >> event;
    if (event == "play") {
      play_us = us;
      break;
    }
  }
  ASSERT_GE(play_us, 0);
  const std::vector<int16_t> s = ReadWav(dir / "out.wav");
  // Rounds down, so the silent range never reaches past the moment of the play: 2000000 us gives
  // frame 88200.
  const int64_t play_frame = play_us * 44100 / 1000000;
  EXPECT_TRUE(AllZero(s, 0, play_frame));
  // Five seconds leave room for a song that opens quietly; one nonzero value in them is enough.
  EXPECT_FALSE(AllZero(s, play_frame, play_frame + 5 * 44100));
}

}  // namespace
}  // namespace kobrix::testing
