// Captures of a short scripted run, read back with ffprobe and ffmpeg: the
// lossless file against the headless frame dumps and the WAV output, the MP4
// against the ticks of the frames and the start of the sound.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <span>
#include <sstream>

#include "display/display.h"
#include "display/trace.h"
#include "host/capture/encoder.h"
#include "host/capture/host.h"
#include "host/music/wav.h"
#include "show/machine.h"
#include "tests/capture/capture_testing.h"
#include "tests/testing.h"
#include "tests/music/mod_writer.h"

namespace kobrix::testing {
namespace {

constexpr const char* kModule = "KOBRIX07.RVX";

// A short run through the three modes: text with a blinking cursor, a
// picture fading in (only its colours change), a small part moving, a still
// with a colour that no pixel uses changing, then 640x480. The music plays
// from the moving part to the end of 640x480.
void Script(Machine& m) {
  Display& d = m.display;
  d.SetVideoMode(3);
  d.text().Write("kobrix capture");
  d.text().EndLine();
  d.WaitRetraces(20);
  d.SetVideoMode(0x13);
  for (int i = 0; i < kScreenBytes; ++i)
    d.Screen()[i] = static_cast<uint8_t>((i % kScreenWidth + i / kScreenWidth) % 64);
  Palette p{};
  for (int step = 0; step <= 8; ++step) {
    for (int c = 0; c < 64; ++c) {
      p[3 * c] = static_cast<uint8_t>(c * step / 8);
      p[3 * c + 1] = static_cast<uint8_t>((63 - c) * step / 8);
      p[3 * c + 2] = static_cast<uint8_t>(32 * step / 8);
    }
    d.UploadPalette(p);
    d.WaitRetrace();
  }
  m.music.Play(kModule);
  for (int i = 0; i < 10; ++i) {
    for (int y = 50; y < 58; ++y) std::fill_n(d.Screen() + y * kScreenWidth + 10 + 4 * i, 8, uint8_t{63});
    d.WaitRetraces(2);
  }
  d.SetColour(200, 63, 0, 0);
  d.WaitRetraces(30);
  d.SetVesaMode();
  auto vram = d.VideoMemory();
  for (int i = 0; i < kVesaVisibleBytes; ++i)
    vram[i] = static_cast<uint8_t>((i % kVesaWidth / 16 + i / kVesaWidth / 16) % 64);
  d.WaitRetraces(10);
  m.music.Stop();
  d.WaitRetraces(5);
}

struct Frame {
  uint64_t number;
  int64_t us;  // as the trace gives it
};

std::vector<Frame> TraceFrames(const Trace& trace) {
  std::vector<Frame> out;
  std::istringstream in(trace.lines());
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    int64_t us;
    std::string event;
    uint64_t n;
    if (f >> us >> event && event == "frame" && f >> n) out.push_back({n, us});
  }
  return out;
}

struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  bool operator==(const Rgb&) const = default;
};

Rgb ReadPng(const std::filesystem::path& file) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  Rgb out;
  if (!png_image_begin_read_from_file(&img, file.c_str())) return out;
  img.format = PNG_FORMAT_RGB;
  out.w = static_cast<int>(img.width);
  out.h = static_cast<int>(img.height);
  out.pixels.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) out.pixels.clear();
  return out;
}

// Plain nearest neighbour to w x h, the whole frame.
Rgb Nearest(const Rgb& in, int w, int h) {
  Rgb out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (int v = 0; v < h; ++v) {
    const int y = static_cast<int>((2LL * v + 1) * in.h / (2LL * h));
    for (int u = 0; u < w; ++u) {
      const int x = static_cast<int>((2LL * u + 1) * in.w / (2LL * w));
      std::copy_n(&in.pixels[(static_cast<size_t>(y) * in.w + x) * 3], 3,
                  &out.pixels[(static_cast<size_t>(v) * w + u) * 3]);
    }
  }
  return out;
}

// What the music does when run(machine, music) plays on a headless clock:
// the capture's sound track is encoded from it, as kobrix-capture does from
// its first run.
template <typename Run>
MusicPlan PlanOf(const std::filesystem::path& data, Run run) {
  HeadlessHost clock({}, 0);
  MusicPlanner planner;
  Machine m(clock, nullptr, data, planner);
  run(m, planner);
  planner.plan.end = clock.Now();
  return planner.plan;
}

// The run of Script captured into a file (and its frames dumped, its trace kept).
struct Capture {
  std::vector<Frame> frames;
  Ticks end = 0;
  bool ok = false;
};

Capture CaptureScript(const std::filesystem::path& data, const std::filesystem::path& file, const CaptureFormat& format,
                      const std::filesystem::path& dumps = {}) {
  Capture c;
  std::string error;
  auto encoder = CaptureEncoder::Open(file, format, error);
  EXPECT_NE(encoder, nullptr) << error;
  if (!encoder) return c;
  HeadlessHost clock({}, 0);
  if (!dumps.empty()) {
    std::filesystem::create_directories(dumps);
    FrameSelection all;
    all.all = true;
    clock.DumpFrames(dumps, all);
  }
  CaptureMusic music("linear", *encoder, PlanOf(data, [](Machine& m, MusicBackend&) { Script(m); }));
  CaptureHost host(clock, *encoder, music, format, ScaleFilter::Nearest);
  Trace trace;
  trace.OpenInMemory();
  Machine m(host, &trace, data, music);
  Script(m);
  c.end = clock.Now();
  c.ok = host.Finish(c.end);
  EXPECT_TRUE(c.ok) << encoder->error();
  c.frames = TraceFrames(trace);
  return c;
}

// A size whose capture would take more than half of the machine's memory is
// refused before anything is written, naming the estimate.
TEST(CaptureMemory, ASizeWhoseEstimatedPeakPassesHalfOfTheMemoryIsRefused) {
  CaptureFormat f;
  f.width = 7680;
  f.height = 4320;
  for (const CaptureContainer c : {CaptureContainer::Mp4, CaptureContainer::Mkv}) {
    f.container = c;
    const uint64_t peak = EstimatedCapturePeak(f);
    EXPECT_EQ(CaptureMemoryRefusal(f, 2 * peak), "");
    const std::string refusal = CaptureMemoryRefusal(f, 2 * peak - 2);
    EXPECT_NE(refusal.find("7680x4320 needs about"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("--capture-size"), std::string::npos) << refusal;
  }
  // The default size fits a machine of 2 GB.
  EXPECT_EQ(CaptureMemoryRefusal(CaptureFormat{}, uint64_t{2} << 30), "");
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpegTools()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    WriteFile(dir_ / kModule, MakeTestModule("M.K.", 4));
  }
  TempDir dir_;
};

TEST_F(CaptureTest, LosslessFramesAreTheDumpsOfTheFramesThatChangedAtTheirTicks) {
  CaptureFormat format;
  format.container = CaptureContainer::Mkv;
  format.width = 320;
  format.height = 200;
  const Capture c = CaptureScript(dir_.path(), dir_ / "c.mkv", format, dir_ / "dumps");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(StreamField(dir_ / "c.mkv", "v", "codec_name"), "ffv1");
  EXPECT_EQ(StreamField(dir_ / "c.mkv", "v", "color_space"), "gbr");
  EXPECT_EQ(StreamField(dir_ / "c.mkv", "v", "sample_aspect_ratio"), "5:6");

  // The frames a viewer sees change: the first, and each whose dump differs from the one before.
  std::vector<std::pair<Frame, Rgb>> expected;
  Rgb before;
  for (const Frame& f : c.frames) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(f.number));
    Rgb dump = ReadPng(dir_ / "dumps" / name);
    ASSERT_FALSE(dump.pixels.empty()) << name;
    if (!expected.empty() && dump == before) continue;
    before = dump;
    expected.emplace_back(f, Nearest(dump, 320, 200));
  }
  // Text (with two blinks), 9 fade steps, 10 moves, 640x480; the unused colour adds nothing.
  EXPECT_GE(expected.size(), 22u);

  const std::vector<double> times = FrameTimes(dir_ / "c.mkv");
  const std::vector<uint8_t> rgb = DecodedRgb(dir_ / "c.mkv");
  const size_t frame_bytes = 320 * 200 * 3;
  ASSERT_EQ(times.size(), expected.size());
  ASSERT_EQ(rgb.size(), expected.size() * frame_bytes);
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [frame, picture] = expected[i];
    // Matroska keeps milliseconds; the first frame starts the file.
    const double want = i == 0 ? 0.0 : static_cast<double>(frame.us) / 1e6;
    EXPECT_NEAR(times[i], want, 0.0006) << "frame " << frame.number;
    EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), rgb.begin() + i * frame_bytes))
        << "frame " << frame.number;
  }
}

TEST_F(CaptureTest, LosslessSoundIsTheWavOfTheSameRunSampleForSample) {
  CaptureFormat format;
  format.container = CaptureContainer::Mkv;
  format.width = 64;
  format.height = 48;
  const Capture c = CaptureScript(dir_.path(), dir_ / "c.mkv", format);
  ASSERT_TRUE(c.ok);

  HeadlessHost host({}, 0);
  WavMusic wav("linear", kCaptureSampleRate);
  std::string error;
  ASSERT_TRUE(wav.Open(dir_ / "w.wav", error)) << error;
  Machine m(host, nullptr, dir_.path(), wav);
  Script(m);
  ASSERT_TRUE(wav.Finish(host.Now(), error)) << error;

  EXPECT_EQ(StreamField(dir_ / "c.mkv", "a", "codec_name"), "flac");
  EXPECT_EQ(StreamField(dir_ / "c.mkv", "a", "sample_rate"), "48000");
  const std::vector<uint8_t> bytes = ReadFile(dir_ / "w.wav");
  ASSERT_GT(bytes.size(), 44u);
  std::vector<int16_t> want((bytes.size() - 44) / 2);
  std::memcpy(want.data(), bytes.data() + 44, want.size() * 2);
  const std::vector<int16_t> got = DecodedSound(dir_ / "c.mkv");
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](int16_t s) { return s != 0; }));
}

TEST_F(CaptureTest, Mp4FramesAreAtTheTicksOfTheChanges) {
  CaptureFormat format;
  format.width = 160;
  format.height = 120;
  const Capture c = CaptureScript(dir_.path(), dir_ / "c.mp4", format);
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(StreamField(dir_ / "c.mp4", "v", "profile"), "High");
  EXPECT_EQ(StreamField(dir_ / "c.mp4", "v", "pix_fmt"), "yuv420p");
  EXPECT_EQ(StreamField(dir_ / "c.mp4", "v", "time_base"), "1/503500");
  EXPECT_EQ(StreamField(dir_ / "c.mp4", "a", "profile"), "LC");
  std::istringstream in(CommandOutput("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 " +
                                      Quoted(dir_ / "c.mp4")));
  std::vector<int64_t> pts;
  for (std::string line; std::getline(in, line);) pts.push_back(std::stoll(line));
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts[0], 0);
  // Every later frame is a frame of the trace, at its tick.
  size_t next = 0;
  for (size_t i = 1; i < pts.size(); ++i) {
    while (next < c.frames.size() && c.frames[next].us < TicksToMicros(pts[i])) ++next;
    ASSERT_LT(next, c.frames.size()) << "frame " << i << " at tick " << pts[i] << " is no frame of the run";
    EXPECT_EQ(c.frames[next].us, TicksToMicros(pts[i])) << "frame " << i;
  }
  EXPECT_GE(pts.size(), 22u);
}

// The encoder converts again only the rows a frame changed (and those its
// chroma reaches): decoded, the frames are those of a capture given every
// frame whole. Sharp colour edges in bands at the top, in the middle and at
// the bottom, then a repeat.
TEST_F(CaptureTest, Mp4FramesGivenWithTheirChangedRowsDecodeAsFramesGivenWhole) {
  CaptureFormat format;
  format.width = 64;
  format.height = 48;
  std::vector<uint32_t> picture(64 * 48);
  uint32_t seed = 1;
  for (uint32_t& p : picture) p = (seed = seed * 1664525 + 1013904223) >> 8;
  struct Step {
    int from, to;  // the rows changed
    uint32_t colour;
  };
  const Step steps[] = {{20, 23, 0xFF0000}, {0, 1, 0x00FF00}, {47, 48, 0x0000FF}, {9, 30, 0xFFFF00}, {0, 0, 0}};
  for (const bool whole : {true, false}) {
    const auto file = dir_ / (whole ? "whole.mp4" : "rows.mp4");
    std::string error;
    auto encoder = CaptureEncoder::Open(file, format, error);
    ASSERT_NE(encoder, nullptr) << error;
    std::vector<uint32_t> shown = picture;
    ASSERT_TRUE(encoder->AddFrame(shown.data(), 0));
    int64_t pts = 0;
    for (const Step& step : steps) {
      for (int y = step.from; y < step.to; ++y) {
        for (int x = 0; x < 64; ++x) shown[y * 64 + x] = x % 2 ? step.colour : ~step.colour & 0xFFFFFF;
      }
      pts += kTicksPerSecond / 10;
      const int from = whole ? 0 : step.from, to = whole ? INT_MAX : step.to;
      ASSERT_TRUE(encoder->AddFrame(shown.data(), pts, step.from == step.to, from, to));
    }
    encoder->EndSoundAt(0);
    ASSERT_TRUE(encoder->Finish(pts + kTicksPerSecond / 10)) << encoder->error();
  }
  const std::vector<uint8_t> whole = DecodedRgb(dir_ / "whole.mp4");
  ASSERT_EQ(whole.size(), 6u * 64 * 48 * 3);
  EXPECT_TRUE(whole == DecodedRgb(dir_ / "rows.mp4"));
}

// A white frame and the first note on the same tick: decoded, the flash and
// the sound's onset are within a millisecond of each other.
TEST_F(CaptureTest, Mp4SoundAndPictureStartTogether) {
  CaptureFormat format;
  format.width = 64;
  format.height = 48;
  const auto file = dir_ / "sync.mp4";
  std::string error;
  auto encoder = CaptureEncoder::Open(file, format, error);
  ASSERT_NE(encoder, nullptr) << error;
  Ticks flash = 0;
  const auto run = [&](Machine& m, MusicBackend& music) {
    Display& d = m.display;
    d.SetVideoMode(0x13);
    d.WaitRetraces(37);
    d.SetColour(0, 63, 63, 63);
    d.WaitRetrace();
    // The tick of the white frame: the wait ends with the retrace it starts.
    flash = d.Now() - kRetraceLength;
    ASSERT_TRUE(music.Start(dir_ / kModule, flash));
    d.WaitRetraces(40);
  };
  HeadlessHost clock({}, 0);
  CaptureMusic music("linear", *encoder, PlanOf(dir_.path(), run));
  CaptureHost host(clock, *encoder, music, format, ScaleFilter::Nearest);
  Trace trace;
  trace.OpenInMemory();
  Machine m(host, &trace, dir_.path(), music);
  run(m, music);
  ASSERT_TRUE(host.Finish(m.display.Now())) << encoder->error();
  ASSERT_FALSE(music.diverged());

  const std::vector<double> times = FrameTimes(file);
  const std::vector<uint8_t> rgb = DecodedRgb(file);
  const size_t frame_bytes = 64 * 48 * 3;
  ASSERT_EQ(rgb.size(), times.size() * frame_bytes);
  double flash_at = -1;
  for (size_t i = 0; i < times.size() && flash_at < 0; ++i) {
    if (rgb[i * frame_bytes + frame_bytes / 2] > 200) flash_at = times[i];
  }
  const std::vector<int16_t> sound = DecodedSound(file);
  const int16_t peak = *std::max_element(sound.begin(), sound.end());
  ASSERT_GT(peak, 1000);
  size_t onset = 0;
  while (onset < sound.size() && std::abs(sound[onset]) < peak / 3) ++onset;
  const double onset_at = static_cast<double>(onset / 2) / kCaptureSampleRate;
  EXPECT_NEAR(flash_at, static_cast<double>(flash) / kTicksPerSecond, 1e-6);
  EXPECT_NEAR(onset_at, flash_at, 0.001);

  // What players that read little of a file need: the index before the
  // media (a browser plays while it downloads) and no edit list (which not
  // every player honours): the streams start at 0 by their own times.
  const std::vector<uint8_t> bytes = ReadFile(file);
  std::string boxes;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const uint64_t size = uint64_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    boxes += std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 8)) + " ";
    if (size < 8) break;
    at += size;
  }
  EXPECT_LT(boxes.find("moov"), boxes.find("mdat")) << boxes;
  const std::string whole(bytes.begin(), bytes.end());
  EXPECT_EQ(whole.find("elst"), std::string::npos);
}

// Each container takes every chapter; where its chapter list holds fewer
// (MP4's chpl: 255), the encoder's notice says so from one chapter over on.
TEST_F(CaptureTest, ChaptersBeyondTheChapterListAreNoticed) {
  const struct {
    CaptureContainer container;
    size_t chapters;
    bool noticed;
  } cases[] = {
      {CaptureContainer::Mp4, 255, false}, {CaptureContainer::Mp4, 256, true}, {CaptureContainer::Mkv, 300, false}};
  for (const auto& c : cases) {
    const auto file = (dir_ / "c").replace_extension(ContainerFormat(c.container).extension);
    SCOPED_TRACE(file.filename().string() + " with " + std::to_string(c.chapters) + " chapters");
    CaptureFormat format;
    format.container = c.container;
    format.width = 64;
    format.height = 48;
    std::string error;
    auto encoder = CaptureEncoder::Open(file, format, error);
    ASSERT_NE(encoder, nullptr) << error;
    ASSERT_TRUE(encoder->AddFrame(std::vector<uint32_t>(64 * 48, 0).data(), 0));
    std::vector<Chapter> chapters(c.chapters);
    for (size_t i = 0; i < chapters.size(); ++i)
      chapters[i] = {static_cast<Ticks>(i) * kTicksPerSecond / 10, 0, std::string("C").append(std::to_string(i))};
    const Ticks end = static_cast<Ticks>(c.chapters) * kTicksPerSecond / 10;
    ASSERT_TRUE(encoder->AddChapters(chapters, end));
    encoder->EndSoundAt(0);
    ASSERT_TRUE(encoder->Finish(end)) << encoder->error();
    const std::string n = std::to_string(c.chapters);
    EXPECT_EQ(encoder->notice(), c.noticed ? file.string() + ": " + n +
                                                 " chapters, more than the 255 its chapter list holds: players that "
                                                 "read that list show the first 255, those that read the chapter "
                                                 "track all " +
                                                 n
                                           : "");
    const std::string titles =
        CommandOutput("ffprobe -v error -show_entries chapter_tags=title -of default=nw=1:nk=1 " + Quoted(file));
    EXPECT_EQ(std::count(titles.begin(), titles.end(), '\n'), static_cast<std::ptrdiff_t>(c.chapters));
    EXPECT_TRUE(titles.ends_with(std::string("C").append(std::to_string(c.chapters - 1)).append("\n")))
        << titles.substr(titles.size() - 20);
  }
}

// Long sound is encoded in pieces on threads of their own: decoded, it is
// the source throughout, as close to it at the joins between pieces as
// anywhere else, and as long (to the AAC frame).
TEST_F(CaptureTest, Mp4SoundIsWholeAcrossTheJoinsOfItsPieces) {
  CaptureFormat format;
  format.width = 64;
  format.height = 48;
  const auto file = dir_ / "long.mp4";
  std::string error;
  auto encoder = CaptureEncoder::Open(file, format, error);
  ASSERT_NE(encoder, nullptr) << error;
  // 13 s (over two joins) of two tones, one gliding, and a click every 0.37 s
  // for the encoders to choose short windows about.
  const int64_t n = 13 * kCaptureSampleRate;
  std::vector<int16_t> source(2 * static_cast<size_t>(n));
  double phase = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kCaptureSampleRate;
    phase += 2 * M_PI * (300 + 60 * t) / kCaptureSampleRate;
    double v = 0.3 * std::sin(phase) + 0.2 * std::sin(2 * M_PI * 2500 * t);
    if (i % 17760 < 48) v += 0.3 * ((i % 17760) % 2 ? 1 : -1);
    source[2 * i] = static_cast<int16_t>(v * 32767);
    source[2 * i + 1] = static_cast<int16_t>(-v * 20000);
  }
  ASSERT_TRUE(encoder->AddFrame(std::vector<uint32_t>(64 * 48, 0).data(), 0));
  for (int64_t at = 0; at < n; at += 4800) {
    ASSERT_TRUE(encoder->AddAudio(std::span<const int16_t>(source).subspan(2 * at, 2 * std::min<int64_t>(4800, n - at))));
  }
  encoder->EndSoundAt(n);
  ASSERT_TRUE(encoder->Finish(13 * kTicksPerSecond)) << encoder->error();

  const std::vector<int16_t> sound = DecodedSound(file);
  // Decoded in whole AAC frames of 1024 samples.
  ASSERT_GE(sound.size(), source.size());
  ASSERT_LT(sound.size(), source.size() + 2 * 1024);
  // Noise against the source in blocks of 1024 samples (the first holds the encoder's start-up).
  std::vector<double> noise;
  for (int64_t b = 1; (b + 1) * 1024 <= n; ++b) {
    double e = 0;
    for (int64_t i = 2 * b * 1024; i < 2 * (b + 1) * 1024; ++i) e += std::pow(sound[i] - source[i], 2.0);
    noise.push_back(e);
  }
  std::vector<double> sorted = noise;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  double signal = 0;
  for (int16_t v : source) signal += static_cast<double>(v) * v;
  EXPECT_LT(10 * std::log10(std::accumulate(noise.begin(), noise.end(), 0.0) / signal), -20.0);
  // The pieces are 256 blocks long; the blocks about each join.
  for (const int64_t join : {256, 512}) {
    for (int64_t b = join - 2; b <= join + 1; ++b) {
      EXPECT_LT(noise[b - 1], 4 * median) << "block " << b << " at the join before block " << join;
    }
  }
}

}  // namespace
}  // namespace kobrix::testing
