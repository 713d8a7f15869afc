// The real program in a window on a virtual X display: the menu answers keys
// typed on the X keyboard, the report follows with music, and closing the
// window or a signal ends the run cleanly.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <optional>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

#include "host/picture/label.h"
#include "tests/testing.h"
#include "tests/music/mod_writer.h"
#include "tests/window/window_testing.h"
#include "tests/window/x11_close.h"
#include "tools/data/demo/data_set.h"

namespace kobrix::testing {
namespace {

using namespace std::chrono_literals;

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  // Pixels within 40 of (r, g, b) in each component.
  int Count(int r, int g, int b) const {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
      n += std::abs(rgb[i] - r) < 40 && std::abs(rgb[i + 1] - g) < 40 && std::abs(rgb[i + 2] - b) < 40;
    }
    return n;
  }
  int NonBlack() const { return static_cast<int>(rgb.size() / 3) - Count(0, 0, 0); }
};

std::optional<Picture> ReadPng(const std::filesystem::path& file) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, file.c_str())) return std::nullopt;
  img.format = PNG_FORMAT_RGB;
  Picture p;
  p.w = static_cast<int>(img.width);
  p.h = static_cast<int>(img.height);
  p.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) return std::nullopt;
  return p;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = KobrixBinary().string();
    source_ = SourceDir();
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    xvfb_ = StartXvfb(screen_, display_);
    ASSERT_TRUE(xvfb_) << "Xvfb did not start";
  }

  void TearDown() override {
    if (xvfb_) xvfb_->Stop();
  }

  std::vector<std::string> Env() const {
    return {"DISPLAY=" + display_, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir_ / "audio.raw").string(),
            // No settings file of the user's reaches the tests.
            "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
            // The sanitizer build: the system libraries under SDL keep some memory to the end.
            "LSAN_OPTIONS=suppressions=" + (source_ / "tests/window/lsan.supp").string() + ":print_suppressions=0"};
  }
  // The environment of a show on this renderer ("cpu" or "gpu"): Mesa's GL
  // driver is unloaded at exit with allocations the leak checker cannot name,
  // so the leak check is off for the GPU path; the other sanitizers stay on.
  std::vector<std::string> EnvFor(std::string_view renderer) const {
    std::vector<std::string> env = Env();
    if (renderer == "gpu") {
      const char* asan = std::getenv("ASAN_OPTIONS");
      env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    }
    return env;
  }

  std::unique_ptr<Child> StartShow() {
    auto c = std::make_unique<Child>(std::vector<std::string>{binary_, "--data", dir_.path().string()}, Env(),
                                     (dir_ / "out.txt").string(), (dir_ / "err.txt").string());
    return c;
  }

  // The window's id once it is on the screen.
  std::string WaitForWindow() { return WaitForWindowOn(display_); }

  // The window's own pixels, without anything around it.
  std::optional<Picture> WindowShot(const std::string& window, const std::string& name) {
    const auto file = dir_ / name;
    if (RunTool({"import", "-display", display_, "-window", window, file.string()}) != 0) return std::nullopt;
    return ReadPng(file);
  }

  std::optional<Picture> Screenshot(const std::string& name) {
    const auto file = dir_ / name;
    if (RunTool({"import", "-display", display_, "-window", "root", file.string()}) != 0) return std::nullopt;
    return ReadPng(file);
  }

  void Type(const std::string& window, const std::string& key) { TypeKey(display_, window, key); }

  bool AskToClose(const std::string& window) { return AskWindowToClose(display_, std::stoul(window)); }

  std::string Err() const {
    const auto b = ReadFile(dir_ / "err.txt");
    return std::string(b.begin(), b.end());
  }

  double AudioRms() const {
    const auto b = ReadFile(dir_ / "audio.raw");
    double sum = 0;
    const size_t n = b.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const double v = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
      sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
  }

  std::string screen_ = "1024x768x24";
  std::string binary_;
  std::filesystem::path source_;
  TempDir dir_;
  std::unique_ptr<Child> xvfb_;
  std::string display_;
};

// The menu's two bright text colours: light blue (the logo) and light cyan (the choices).
bool ShowsMenu(const Picture& p) { return p.Count(85, 85, 255) > 200 && p.Count(85, 255, 255) > 200; }

TEST_F(Desktop, MenuThenReportWithMusicUntilTheWindowIsClosed) {
  std::string error;
  const bool demo = kobrix::data::MakeDataSet(dir_.path(), error);
  if (!demo) {
    // Without the demo data set: the menu and the way out.
    WriteFile(dir_ / "KOBRIX07.RVX", MakeTestModule("M.K.", 4));
  }
  auto show = StartShow();
  ASSERT_TRUE(show->started());
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  auto menu = Screenshot("menu.png");
  ASSERT_TRUE(menu);
  EXPECT_TRUE(ShowsMenu(*menu));

  // Normal machine, standard VGA, the first mood: report music KOBRIX07.RVX.
  for (const char* key : {"2", "2", "1"}) {
    Type(window, key);
    std::this_thread::sleep_for(100ms);
  }
  if (!demo) {
    // The intro picture is missing, so the report's music stops the run with the pending file error.
    EXPECT_EQ(show->Wait(20s), std::optional<int>(103)) << Err();
    return;
  }
  // The report: a colourful 320x200 picture in place of the menu.
  bool report = false;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!report && std::chrono::steady_clock::now() < until && !show->Wait(0ms)) {
    std::this_thread::sleep_for(500ms);
    const auto shot = Screenshot("report.png");
    report = shot && !ShowsMenu(*shot) && shot->NonBlack() > 640 * 480 / 4;
  }
  EXPECT_TRUE(report) << Err();
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(AskToClose(window));
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  EXPECT_NE(Err().find("kobrix: window closed"), std::string::npos) << Err();
  EXPECT_GT(AudioRms(), 100);
}

TEST_F(Desktop, ClosingTheWindowOrASignalEndsTheRunAtOnce) {
  const struct {
    int signal;  // 0: the window's close button
    int code;
    const char* message;
  } cases[] = {{0, 0, "kobrix: window closed"}, {SIGINT, 130, "kobrix: interrupted"}, {SIGTERM, 143, "kobrix: terminated"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto show = StartShow();
    ASSERT_TRUE(show->started());
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << Err();
    if (c.signal) {
      kill(show->pid(), c.signal);
    } else {
      ASSERT_TRUE(AskToClose(window));
    }
    EXPECT_EQ(show->Wait(5s), std::optional<int>(c.code));
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
  }
}

// A trace of a run as (time in seconds, frame number, PIXCRC PALCRC) for each frame.
struct TraceFrame {
  double t = 0;
  uint64_t number = 0;
  std::string crcs;
};

std::vector<TraceFrame> TraceFrames(const std::filesystem::path& file, std::vector<double>* keys = nullptr) {
  const auto bytes = ReadFile(file);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<TraceFrame> out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    double us = 0;
    std::string event, mode, pix, pal;
    words >> us >> event;
    if (event == "key" && keys) keys->push_back(us / 1e6);
    if (event != "frame") continue;
    TraceFrame f;
    f.t = us / 1e6;
    words >> f.number >> mode >> pix >> pal;
    f.crcs = mode + " " + pix + " " + pal;
    out.push_back(f);
  }
  return out;
}

// The first stretch of frames at or after `from` seconds whose picture and colours stay the same for at least
// `seconds`: [first, last] indices into frames.
std::optional<std::pair<size_t, size_t>> StillStretch(const std::vector<TraceFrame>& frames, double from,
                                                      double seconds) {
  for (size_t i = 0; i < frames.size();) {
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1].crcs == frames[i].crcs) ++j;
    if (frames[i].t >= from && frames[j].t - frames[i].t >= seconds) return std::make_pair(i, j);
    i = j + 1;
  }
  return std::nullopt;
}

// Pixels of the window's picture that differ from a frame of the show, sampling the window at the centre of
// each source pixel (the area is the whole window, which is 4:3).
int DifferingPixels(const Picture& window, const Picture& frame) {
  int differ = 0;
  for (int y = 0; y < frame.h; ++y) {
    for (int x = 0; x < frame.w; ++x) {
      const int wx = static_cast<int>((x + 0.5) * window.w / frame.w);
      const int wy = static_cast<int>((y + 0.5) * window.h / frame.h);
      const uint8_t* a = &window.rgb[3 * (static_cast<size_t>(wy) * window.w + wx)];
      const uint8_t* b = &frame.rgb[3 * (static_cast<size_t>(y) * frame.w + x)];
      for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > 2) {
          ++differ;
          break;
        }
      }
    }
  }
  return differ;
}

class LargeDesktop : public Desktop {
 protected:
  LargeDesktop() { screen_ = "1600x1200x24"; }

  // The window's picture once it stays the same and differs from `other` (the first frames of a change may
  // still be on their way).
  std::optional<Picture> SettledShot(const std::string& window, const Picture* other) {
    std::optional<Picture> shot;
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      auto next = WindowShot(window, "shot.png");
      if (!next) return std::nullopt;
      const bool settled = shot && next->rgb == shot->rgb && (!other || next->rgb != other->rgb);
      shot = std::move(next);
      if (settled) break;
      std::this_thread::sleep_for(100ms);
    }
    return shot;
  }

  // Headless frames of the demo data set with the given keys, read back from their dumps (the run may end
  // for want of a key after them).
  std::vector<Picture> HeadlessFrames(const std::string& keys, const std::vector<uint64_t>& numbers) {
    std::string list;
    for (uint64_t n : numbers) {
      if (!list.empty()) list += ',';
      list += std::to_string(n);
    }
    const auto dump = dir_ / "d";
    RunTool({binary_, "--headless", "--data", dir_.path().string(), "--keys", keys, "--dump", dump.string(),
             "--dump-frames", list});
    std::vector<Picture> out;
    for (uint64_t n : numbers) {
      char stem[32];
      std::snprintf(stem, sizeof stem, "frame-%06llu.png", static_cast<unsigned long long>(n));
      auto frame = ReadPng(dump / stem);
      EXPECT_TRUE(frame) << "no headless " << stem;
      out.push_back(frame.value_or(Picture{}));
    }
    return out;
  }
};

// What the window shows is what the show drew: each answer brings the next question, and a caption of the
// report is, pixel for pixel, the frame a headless run dumps. The renderer is the default one.
TEST_F(LargeDesktop, TheWindowShowsTheFramesTheShowDrew) {
  std::string error;
  ASSERT_TRUE(kobrix::data::MakeDataSet(dir_.path(), error)) << error;
  const std::string data = dir_.path().string();

  // Slow machine, standard VGA, the second mood: the quickest animations. Headless, the frames to expect:
  // the menu before each answer, and the first caption (a caption stays up about eight seconds; before it,
  // nothing stands still for three).
  const std::string answers = "1@0.5,2@1,2@1.5";
  const char* typed[] = {"1", "2", "2"};
  ASSERT_EQ(RunTool({binary_, "--headless", "--data", data, "--keys", answers, "--trace", (dir_ / "h.txt").string()}),
            0);
  std::vector<double> ref_keys;
  const std::vector<TraceFrame> ref = TraceFrames(dir_ / "h.txt", &ref_keys);
  ASSERT_EQ(ref_keys.size(), 3u);
  const auto ref_caption = StillStretch(ref, ref_keys[2], 3.0);
  ASSERT_TRUE(ref_caption);
  std::vector<uint64_t> numbers;
  for (size_t k = 0; k < 3; ++k) {
    const auto after = std::find_if(ref.begin(), ref.end(), [&](const TraceFrame& f) { return f.t > ref_keys[k]; });
    ASSERT_NE(after, ref.begin());
    numbers.push_back(std::prev(after)->number);
  }
  numbers.push_back(ref[ref_caption->first].number);
  const std::vector<Picture> frames = HeadlessFrames(answers, numbers);
  EXPECT_EQ(frames[0].w, 720);
  EXPECT_EQ(frames[3].w, 320);

  Child show({binary_, "--data", data, "--window", "1440x1080", "--trace", (dir_ / "w.txt").string()}, Env(),
             (dir_ / "out.txt").string(), (dir_ / "err.txt").string());
  ASSERT_TRUE(show.started());
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  {
    // Where GL could only rasterise on the CPU, the picture is scaled on the CPU and GL never loads.
    const auto maps = ReadFile("/proc/" + std::to_string(show.pid()) + "/maps");
    const std::string m(maps.begin(), maps.end());
    EXPECT_EQ(m.find("_dri.so"), std::string::npos);
    EXPECT_EQ(m.find("libgallium"), std::string::npos);
  }
  std::optional<Picture> previous;
  for (size_t k = 0; k < 3; ++k) {
    auto shot = SettledShot(window, previous ? &*previous : nullptr);
    ASSERT_TRUE(shot);
    if (previous) {
      EXPECT_TRUE(shot->rgb != previous->rgb) << "no change after answer " << k;
    }
    EXPECT_EQ(DifferingPixels(*shot, frames[k]), 0) << "the menu before answer " << k + 1;
    previous = std::move(shot);
    Type(window, typed[k]);
  }

  // The report in real time, on a machine that may be busy: look until the window stands still on the caption.
  int differing = -1;
  previous.reset();
  for (const auto until = std::chrono::steady_clock::now() + 40s; std::chrono::steady_clock::now() < until;) {
    auto shot = WindowShot(window, "report.png");
    ASSERT_TRUE(shot);
    if (previous && shot->rgb == previous->rgb) {
      differing = DifferingPixels(*shot, frames[3]);
      if (differing == 0) break;
    }
    previous = std::move(shot);
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(differing, 0) << "the window never stood still on the caption's frame";
  ASSERT_TRUE(AskToClose(window));
  EXPECT_EQ(show.Wait(10s), std::optional<int>(0)) << Err();
  // And the window's own trace names that frame.
  const std::string& caption_crcs = ref[ref_caption->first].crcs;
  const std::vector<TraceFrame> shown = TraceFrames(dir_ / "w.txt");
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const TraceFrame& f) { return f.crcs == caption_crcs; }));
}

// Both ways to the screen show the frames the show drew: the menu, and the question after the first answer.
TEST_F(LargeDesktop, EachRendererShowsTheMenuAsDrawn) {
  std::string error;
  ASSERT_TRUE(kobrix::data::MakeDataSet(dir_.path(), error)) << error;
  // Frame 0 shows the first question; the key at 0.5 s is taken before frame 35, which shows the second.
  const std::vector<Picture> frames = HeadlessFrames("1@0.5,1@1", {0, 35});
  for (const char* renderer : {"cpu", "gpu"}) {
    SCOPED_TRACE(renderer);
    const std::vector<std::string> env = EnvFor(renderer);
    Child show({binary_, "--data", dir_.path().string(), "--window", "1440x1080", "--renderer", renderer}, env,
               (dir_ / "out.txt").string(), (dir_ / "err.txt").string());
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << Err();
    const auto first = SettledShot(window, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(DifferingPixels(*first, frames[0]), 0);
    Type(window, "1");
    const auto second = SettledShot(window, &*first);
    ASSERT_TRUE(second);
    EXPECT_EQ(DifferingPixels(*second, frames[1]), 0);
    ASSERT_TRUE(AskToClose(window));
    EXPECT_EQ(show.Wait(10s), std::optional<int>(0)) << Err();
  }
}

// The window's own keys, on the show as a user runs it with typed-ahead answers.
class PortKeys : public Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    if (IsSkipped()) return;
    std::string error;
    ASSERT_TRUE(kobrix::data::MakeDataSet(dir_.path(), error)) << error;
    std::filesystem::create_directories(dir_ / "shots");
  }

  // Normal machine, standard VGA, the first mood; a fixed time of day, so
  // the captions time out as in the headless run below.
  std::vector<std::string> ShowArgs() const {
    return {
        binary_,   "--data",           dir_.path().string(),     "--keys", "2,2,1", "--clock", "10:00:00", "--window",
        "640x480", "--screenshot-dir", (dir_ / "shots").string()};
  }

  std::unique_ptr<Child> Start(std::vector<std::string> extra) {
    std::vector<std::string> args = ShowArgs();
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Child>(args, Env(), (dir_ / "out.txt").string(), (dir_ / "err.txt").string());
  }

  void Press(const std::string& key) { EXPECT_EQ(RunTool({"xdotool", "key", key}, {"DISPLAY=" + display_}), 0); }

  // Whether stderr has `count` lines starting so, within the time.
  bool WaitForErr(const std::string& start, size_t count, std::chrono::milliseconds timeout = 20s) const {
    for (const auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;) {
      const std::string err = Err();
      size_t n = 0;
      for (size_t at = err.find(start); at != std::string::npos; at = err.find(start, at + 1)) {
        n += at == 0 || err[at - 1] == '\n';
      }
      if (n >= count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // The rest of stderr's last line that starts so.
  std::string LastErrLine(const std::string& start) const {
    const std::string err = Err();
    const size_t at = err.rfind(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    return err.substr(from, err.find('\n', from) - from);
  }

  struct Shot {
    std::filesystem::path file;
    uint64_t frame = 0;
    double seconds = 0;
  };
  // Presses Ctrl+F5 and waits for the program to name the file.
  std::optional<Shot> TakeScreenshot() {
    const size_t before = Shots().size();
    Press("ctrl+F5");
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      const auto shots = Shots();
      if (shots.size() > before) return shots.back();
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  std::vector<Shot> Shots() const {
    std::vector<Shot> out;
    const std::string err = Err();
    for (size_t at = err.find("kobrix: screenshot "); at != std::string::npos;
         at = err.find("kobrix: screenshot ", at + 1)) {
      char file[512] = {};
      unsigned long long frame = 0;
      double seconds = 0;
      if (std::sscanf(err.c_str() + at, "kobrix: screenshot %511s (frame %llu at %lf s)", file, &frame, &seconds) ==
              3 &&
          !std::string_view(file).ends_with("-4x3.png")) {
        out.push_back({file, frame, seconds});
      }
    }
    return out;
  }

  // The same frames from a headless run with the same answers and clock.
  void ExpectHeadlessFramesEqual(const std::vector<Shot>& shots) {
    std::string frames;
    for (const Shot& s : shots) {
      if (!frames.empty()) frames += ',';
      frames += std::to_string(s.frame);
    }
    const auto dump = dir_ / "dump";
    RunTool({binary_, "--headless", "--data", dir_.path().string(), "--keys", "2,2,1", "--clock", "10:00:00", "--dump",
             dump.string(), "--dump-frames", frames});
    for (const Shot& s : shots) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(s.frame));
      const auto window = ReadPng(s.file), headless = ReadPng(dump / name);
      ASSERT_TRUE(window && headless) << s.file << " " << name;
      EXPECT_EQ(window->w, headless->w);
      EXPECT_EQ(window->h, headless->h);
      EXPECT_TRUE(window->rgb == headless->rgb) << s.file << " differs from the headless " << name;
    }
  }

  // After a jump the window's trace carries the frames the headless run gives:
  // every frame line from the landing on (from the start, for a run without
  // jumps) equals the headless line of that frame. Returns how many were
  // compared: a headless run ends at once where the window holds its last
  // screen, so frames past its end are not.
  size_t ExpectTraceMatchesHeadlessAfterJumps(const std::filesystem::path& window_trace, bool jumped = true) {
    const auto headless_trace = dir_ / "headless-trace.txt";
    RunTool({binary_, "--headless", "--data", dir_.path().string(), "--keys", "2,2,1", "--clock", "10:00:00",
             "--trace", headless_trace.string()});
    // "TIME frame N MODE PIXCRC PALCRC": N -> the line without its time.
    auto frames = [](const std::filesystem::path& file, bool after_jump) {
      std::map<uint64_t, std::string> out;
      const auto bytes = ReadFile(file);
      std::istringstream in(std::string(bytes.begin(), bytes.end()));
      bool live = !after_jump;
      for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string rest = line.substr(space + 1);
        if (rest == "jump") live = true;
        if (!live || !rest.starts_with("frame ")) continue;
        out[std::stoull(rest.substr(6))] = rest;
      }
      return out;
    };
    const auto window = frames(window_trace, jumped), headless = frames(headless_trace, false);
    size_t compared = 0, differ = 0;
    for (const auto& [n, line] : window) {
      if (headless.empty() || n > headless.rbegin()->first) break;
      ++compared;
      const auto h = headless.find(n);
      if (h == headless.end() || h->second != line) {
        if (++differ <= 3) ADD_FAILURE() << "window: " << line << "\nheadless: " << (h == headless.end() ? "-" : h->second);
      }
    }
    EXPECT_EQ(differ, 0u) << "of " << compared << " frames";
    return compared;
  }

  double NextAudioRms(double seconds) const { return kobrix::testing::NextAudioRms(dir_ / "audio.raw", seconds); }
};

int ExactCount(const Picture& p, uint8_t r, uint8_t g, uint8_t b) {
  int n = 0;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) n += p.rgb[i] == r && p.rgb[i + 1] == g && p.rgb[i + 2] == b;
  return n;
}

constexpr double kFramesPerSecond = 503500.0 / (449 * 16);

TEST_F(PortKeys, PauseScreenshotsJumpsAndQuit) {
  auto show = Start({"--screenshot-scale", "2", "--trace", (dir_ / "trace.txt").string()});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
  std::this_thread::sleep_for(4s);  // into the report, with music
  const auto before = Screenshot("before.png");

  // Paused: the clock stands (two screenshots a second apart show one frame),
  // the music is silent, and the window says so in a corner.
  Press("Pause");
  std::this_thread::sleep_for(300ms);
  const auto first = TakeScreenshot();
  ASSERT_TRUE(first) << Err();
  EXPECT_EQ(NextAudioRms(0.5), 0);
  const auto second = TakeScreenshot();
  ASSERT_TRUE(second) << Err();
  EXPECT_EQ(second->frame, first->frame);
  EXPECT_EQ(ReadFile(second->file), ReadFile(first->file));
  const auto label = Screenshot("paused.png");
  ASSERT_TRUE(before && label);
  EXPECT_GT(ExactCount(*label, 0x20, 0x20, 0x20), ExactCount(*before, 0x20, 0x20, 0x20) + 800);
  EXPECT_GT(ExactCount(*label, 0xFF, 0xFF, 0xFF), ExactCount(*before, 0xFF, 0xFF, 0xFF) + 100);
  // The 4:3 copy of the 320x200 picture.
  const auto scaled = ReadPng(first->file.parent_path() / (first->file.stem().string() + "-4x3.png"));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->w, 640);
  EXPECT_EQ(scaled->h, 480);

  // Jumps made while paused land paused, 10 s ahead and back.
  Press("ctrl+Right");
  const auto ahead = TakeScreenshot();
  Press("ctrl+Left");
  const auto back = TakeScreenshot();
  ASSERT_TRUE(ahead && back) << Err();
  EXPECT_NEAR(ahead->seconds - first->seconds, 10.0, 1.5 / kFramesPerSecond);
  EXPECT_NEAR(back->seconds, first->seconds, 1.5 / kFramesPerSecond);
  ExpectHeadlessFramesEqual({*first, *ahead, *back});

  // Any key goes on, as after the PC's Pause key, and is not the show's (a
  // space would end the caption); the music plays again. Ctrl+Q ends the run
  // like closing the window.
  Press("space");
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(NextAudioRms(0.5), 100);
  Press("ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  EXPECT_NE(Err().find("kobrix: quit"), std::string::npos) << Err();
  const auto trace = ReadFile(dir_ / "trace.txt");
  const std::string t(trace.begin(), trace.end());
  EXPECT_NE(t.find(" key 49\n"), std::string::npos);  // the menu's last answer: the trace has the show's keys
  for (const char* port : {" key 32\n", " key 17\n", " key 16\n", " key 0\n"}) {
    EXPECT_EQ(t.find(port), std::string::npos) << port;
  }
}

TEST_F(PortKeys, StartAtAndVolume) {
  // Half a minute into the show, with the music at 0 until Ctrl+Up.
  auto show = Start({"--start-at", "30", "--volume", "0", "--trace", (dir_ / "trace.txt").string()});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
  Press("ctrl+p");
  const auto shot = TakeScreenshot();
  ASSERT_TRUE(shot) << Err();
  EXPECT_GE(shot->seconds, 30 - 1 / kFramesPerSecond);
  EXPECT_LT(shot->seconds, 60);  // however slow the machine was to start it
  ExpectHeadlessFramesEqual({*shot});

  Press("ctrl+p");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(NextAudioRms(0.5), 0);
  std::this_thread::sleep_for(3s);  // the notes of the jump and the screenshot have gone
  const auto before = Screenshot("before-volume.png");
  Press("ctrl+Up");
  std::this_thread::sleep_for(300ms);
  // The change shows a moment in the window's corner, outside the show's picture.
  const auto shown = Screenshot("volume.png");
  EXPECT_GT(NextAudioRms(0.5), 10);
  std::this_thread::sleep_for(2s);
  const auto gone = Screenshot("volume-gone.png");
  ASSERT_TRUE(before && shown && gone);
  EXPECT_GT(ExactCount(*shown, 0x20, 0x20, 0x20), ExactCount(*before, 0x20, 0x20, 0x20) + 800);
  EXPECT_LT(ExactCount(*gone, 0x20, 0x20, 0x20), ExactCount(*before, 0x20, 0x20, 0x20) + 100);
  Press("ctrl+m");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(NextAudioRms(0.5), 0);
  EXPECT_NE(Err().find("kobrix: volume 10%"), std::string::npos) << Err();
  EXPECT_NE(Err().find("kobrix: muted"), std::string::npos) << Err();
  Press("ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  EXPECT_GT(ExpectTraceMatchesHeadlessAfterJumps(dir_ / "trace.txt"), 10u);
}

// The part of a picture from (x, y), w x h.
Picture Crop(const Picture& p, int x, int y, int w, int h) {
  Picture out;
  out.w = w;
  out.h = h;
  for (int row = y; row < y + h; ++row) {
    const auto from = p.rgb.begin() + 3 * (static_cast<ptrdiff_t>(row) * p.w + x);
    out.rgb.insert(out.rgb.end(), from, from + 3 * w);
  }
  return out;
}

// A note in the corner is drawn on a clean area: the narrower MUTED after
// VOLUME 80% leaves nothing of it, on either way to the screen.
TEST_F(PortKeys, EachNoteIsDrawnOnACleanArea) {
  for (const char* renderer : {"cpu", "gpu"}) {
    SCOPED_TRACE(renderer);
    const std::vector<std::string> env = EnvFor(renderer);
    // The menu stands still while it waits for its first answer.
    Child show({binary_, "--data", dir_.path().string(), "--window", "640x480", "--renderer", renderer}, env,
               "/dev/null", (dir_ / "err.txt").string());
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << Err();
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
    std::this_thread::sleep_for(300ms);
    auto corner = [&](const std::string& name) {
      const auto shot = WindowShot(window, name);
      EXPECT_TRUE(shot && shot->w == 640 && shot->h == 480);
      return shot && shot->w == 640 && shot->h == 480 ? Crop(*shot, 320, 0, 320, 80) : Picture{};
    };
    const Picture clean = corner("clean.png");
    // Each pair within the note's 1.5 s; a slow moment may need it again.
    std::optional<Picture> alone, after;
    for (int attempt = 0; attempt < 3 && !(alone && after); ++attempt) {
      std::this_thread::sleep_for(1700ms);
      Press("ctrl+m");
      std::this_thread::sleep_for(300ms);
      alone = corner("muted.png");
      std::this_thread::sleep_for(1700ms);
      const std::vector<std::string> keys{"xdotool", "key", "ctrl+m", "ctrl+Up", "ctrl+Down", "ctrl+Down", "ctrl+m"};
      EXPECT_EQ(RunTool(keys, {"DISPLAY=" + display_}), 0);
      std::this_thread::sleep_for(300ms);
      after = corner("after.png");
      if (ExactCount(*alone, 0x20, 0x20, 0x20) < 300) alone.reset();
      if (ExactCount(*after, 0x20, 0x20, 0x20) < 300) after.reset();
    }
    ASSERT_TRUE(alone && after) << "no note in the corner";
    EXPECT_TRUE(after->rgb == alone->rgb) << "MUTED after VOLUME 80% is not MUTED alone";
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(corner("gone.png").rgb == clean.rgb) << "the corner is not clean once the note has gone";
    ASSERT_TRUE(AskToClose(window));
    EXPECT_EQ(show.Wait(10s), std::optional<int>(0)) << Err();
  }
}

// Where a label with these lines is in the window's top right corner (the
// top of its box), or -1: the exact pixels the window draws it with.
int CornerLabelTop(const Picture& window, const std::vector<std::string>& lines) {
  const int scale = std::max(1, window.h / 300);
  int w = 0, h = 0;
  const std::vector<uint32_t> px = LabelPixels(lines, scale, w, h);
  const int x0 = window.w - w - 4 * scale;
  if (x0 < 0) return -1;
  for (int y0 = 0; y0 + h <= window.h; ++y0) {
    bool same = true;
    for (int y = 0; y < h && same; ++y) {
      for (int x = 0; x < w && same; ++x) {
        const uint8_t* a = &window.rgb[3 * (static_cast<size_t>(y0 + y) * window.w + x0 + x)];
        const uint32_t b = px[static_cast<size_t>(y) * w + x];
        same = a[0] == (b >> 16 & 0xFF) && a[1] == (b >> 8 & 0xFF) && a[2] == (b & 0xFF);
      }
    }
    if (same) return y0;
  }
  return -1;
}

// The window's picture against a frame of the show (as DifferingPixels), leaving out what falls in the
// window's top right corner, right of x and above y.
int DifferingPixelsBelowTheCorner(const Picture& window, const Picture& frame, int x, int y) {
  Picture masked = window, reference = frame;
  for (int fy = 0; fy < frame.h; ++fy) {
    for (int fx = 0; fx < frame.w; ++fx) {
      const int wx = static_cast<int>((fx + 0.5) * window.w / frame.w);
      const int wy = static_cast<int>((fy + 0.5) * window.h / frame.h);
      if (wx < x || wy >= y) continue;
      uint8_t* a = &masked.rgb[3 * (static_cast<size_t>(wy) * window.w + wx)];
      const uint8_t* b = &reference.rgb[3 * (static_cast<size_t>(fy) * frame.w + fx)];
      std::copy(b, b + 3, a);
    }
  }
  return DifferingPixels(masked, reference);
}

// A jump says on the screen where it landed, a screenshot which file it
// wrote; both stay out of the screenshot, and the window's picture under them
// is the frame the headless run dumps.
TEST_F(PortKeys, AJumpAndAScreenshotSayOnTheScreenWhatHappened) {
  auto show = Start({"--start-at", "scene:5"});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
  ASSERT_TRUE(WaitForErr("kobrix: at ", 1)) << Err();
  const std::string start = LastErrLine("kobrix: at ");
  const auto started = WindowShot(window, "started.png");
  ASSERT_TRUE(started);
  EXPECT_GE(CornerLabelTop(*started, {start}), 0) << "no note of where --start-at landed: " << start;
  Press("ctrl+p");  // the jump lands paused: the picture stands
  Press("ctrl+Next");
  ASSERT_TRUE(WaitForErr("kobrix: at ", 2)) << Err();
  const std::string landing = LastErrLine("kobrix: at ");
  EXPECT_NE(landing.find(", Scene 6: "), std::string::npos) << landing;
  std::this_thread::sleep_for(200ms);
  const auto jumped = WindowShot(window, "jumped.png");
  ASSERT_TRUE(jumped);
  EXPECT_GE(CornerLabelTop(*jumped, {landing}), 0) << "no note of where the jump landed: " << landing;
  EXPECT_GE(CornerLabelTop(*jumped, {"PAUSED"}), 0);

  const auto shot = TakeScreenshot();
  ASSERT_TRUE(shot) << Err();
  std::this_thread::sleep_for(200ms);
  const auto named = WindowShot(window, "named.png");
  ASSERT_TRUE(named);
  EXPECT_GE(CornerLabelTop(*named, {"screenshot " + shot->file.filename().string()}), 0) << Err();
  ExpectHeadlessFramesEqual({*shot});
  const auto file = ReadPng(shot->file);
  ASSERT_TRUE(file);
  EXPECT_EQ(DifferingPixelsBelowTheCorner(*named, *file, 640 - 440, 90), 0);
  EXPECT_GT(DifferingPixels(*named, *file), 0);  // the notes are on the screen, over the picture
  Press("ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
}

// A part jump that cannot happen says why, on the screen: at the 640x480
// closing the show waits for a key before the credit screen.
TEST_F(PortKeys, APartJumpThatCannotHappenSaysWhy) {
  Child show({binary_, "--data", dir_.path().string(), "--keys", "2,1,1", "--clock", "10:00:00", "--window", "640x480",
              "--start-at", "closing"},
             Env(), "/dev/null", (dir_ / "err.txt").string());
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
  ASSERT_TRUE(WaitForErr("kobrix: at ", 1)) << Err();
  Press("ctrl+p");
  Press("ctrl+Next");
  ASSERT_TRUE(WaitForErr("kobrix: at ", 2, 60s)) << Err();
  const std::string stays = LastErrLine("kobrix: at ");
  EXPECT_NE(stays.find("Closing (640x480)"), std::string::npos) << stays;
  std::this_thread::sleep_for(200ms);
  const auto shot = WindowShot(window, "why.png");
  ASSERT_TRUE(shot);
  EXPECT_GE(CornerLabelTop(*shot, {"the show does not get there: it waits for a key", stays}), 0) << Err();
  ASSERT_TRUE(AskToClose(window));
  EXPECT_EQ(show.Wait(10s), std::optional<int>(0)) << Err();
}

// F1 and ? show the window's keys over the picture until another key, which
// the show does not get; Ctrl+T shows the time and the part until pressed again.
TEST_F(PortKeys, TheKeysAndTheTimeShowOverThePictureAndGo) {
  const auto trace = dir_ / "trace.txt";
  Child show({binary_, "--data", dir_.path().string(), "--window", "640x480", "--trace", trace.string()}, Env(),
             "/dev/null", (dir_ / "err.txt").string());
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
  std::this_thread::sleep_for(300ms);
  // The menu stands still at its first question.
  const auto clean = WindowShot(window, "clean.png");
  ASSERT_TRUE(clean);
  const auto middle = [](const Picture& p) { return ExactCount(Crop(p, 0, 120, p.w, 240), 0x20, 0x20, 0x20); };
  for (const char* open : {"F1", "question"}) {
    for (const char* close : {"1", "Escape", open}) {
      SCOPED_TRACE(std::string(open) + " then " + close);
      Press(open);
      std::this_thread::sleep_for(300ms);
      const auto keys = WindowShot(window, "keys.png");
      ASSERT_TRUE(keys);
      EXPECT_GT(middle(*keys), 640 * 120);  // a dark box over the middle of the picture
      Press(close);
      std::this_thread::sleep_for(300ms);
      const auto gone = WindowShot(window, "gone.png");
      ASSERT_TRUE(gone);
      EXPECT_TRUE(gone->rgb == clean->rgb) << "the keys did not go, or the key that closed them reached the show";
    }
  }
  Press("ctrl+t");
  std::this_thread::sleep_for(300ms);
  const auto timed = WindowShot(window, "time.png");
  Press("ctrl+t");
  std::this_thread::sleep_for(300ms);
  const auto untimed = WindowShot(window, "untimed.png");
  ASSERT_TRUE(timed && untimed);
  const Picture corner = Crop(*timed, 320, 0, 320, 40);
  EXPECT_GT(ExactCount(corner, 0x20, 0x20, 0x20), 2000);  // "0:04.123, Setup menu"
  EXPECT_TRUE(untimed->rgb == clean->rgb);
  // The show's own keys reach it again.
  Press("1");
  std::this_thread::sleep_for(300ms);
  const auto answered = WindowShot(window, "answered.png");
  ASSERT_TRUE(answered);
  EXPECT_FALSE(answered->rgb == clean->rgb);
  ASSERT_TRUE(AskToClose(window));
  EXPECT_EQ(show.Wait(10s), std::optional<int>(0)) << Err();
  const auto bytes = ReadFile(trace);
  const std::string t(bytes.begin(), bytes.end());
  size_t keys = 0;
  for (size_t at = t.find(" key "); at != std::string::npos; at = t.find(" key ", at + 1)) ++keys;
  EXPECT_EQ(keys, 1u) << t.substr(0, 2000);
  EXPECT_NE(t.find(" key 49\n"), std::string::npos);
}

// F2 shows the pacing in the top right corner, over the picture and nowhere
// else, until F2 again; the show gets no key from it, and its frames, their
// times in the trace and Ctrl+F5's files are those of a run without it.
TEST_F(PortKeys, ThePacingShowsInTheCornerAndLeavesTheShowAlone) {
  const auto trace = dir_ / "trace.txt";
  auto show = Start({"--trace", trace.string()});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
  std::this_thread::sleep_for(3s);  // into the report
  Press("F2");
  std::this_thread::sleep_for(2500ms);  // the figures made again with the frames since
  Press("ctrl+p");
  std::this_thread::sleep_for(1500ms);  // and once more, the picture standing
  const auto shot = TakeScreenshot();
  ASSERT_TRUE(shot) << Err();
  std::this_thread::sleep_for(300ms);
  const auto with = WindowShot(window, "with.png");
  Press("F2");
  std::this_thread::sleep_for(300ms);
  const auto without = WindowShot(window, "without.png");
  const auto file = ReadPng(shot->file);
  ASSERT_TRUE(with && without && file);
  ExpectHeadlessFramesEqual({*shot});
  // Over the corner: PAUSED, the four lines of the pacing, the screenshot's note.
  const Picture corner = Crop(*with, 300, 0, 340, 90);
  EXPECT_GT(ExactCount(corner, 0x20, 0x20, 0x20), ExactCount(Crop(*without, 300, 0, 340, 90), 0x20, 0x20, 0x20) + 8000);
  EXPECT_EQ(DifferingPixelsBelowTheCorner(*with, *file, 300, 140), 0);
  EXPECT_EQ(DifferingPixelsBelowTheCorner(*without, *file, 300, 140), 0);
  // Gone with F2: what is left over the picture is PAUSED and the note, as without it.
  EXPECT_LT(ExactCount(Crop(*without, 300, 0, 340, 90), 0x20, 0x20, 0x20), 6000);
  Press("ctrl+p");
  std::this_thread::sleep_for(500ms);
  Press("ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
  const auto bytes = ReadFile(trace);
  const std::string t(bytes.begin(), bytes.end());
  EXPECT_EQ(t.find(" key 0\n"), std::string::npos) << "F2 reached the show";
  EXPECT_GT(ExpectTraceMatchesHeadlessAfterJumps(trace, /*jumped=*/false), 300u);
}

// A data set with files missing says so at once, in the window; a module
// that cannot be played says so once; the show plays as it would and ends
// with its run-time error, whose text screen the window holds a moment, with
// nothing of it in the trace.
TEST_F(PortKeys, ABrokenDataSetIsToldAtOnceAndItsErrorScreenHeld) {
  std::filesystem::remove(dir_ / "KOBRIX01.RVX");
  std::filesystem::remove(dir_ / "KOBRIX07.RVX");
  {
    auto show = Start({});
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << Err();
    const auto start = WindowShot(window, "start.png");
    ASSERT_TRUE(start);
    EXPECT_GE(CornerLabelTop(*start, {"KOBRIX01.RVX is missing", "KOBRIX07.RVX is missing"}), 0) << Err();
    EXPECT_NE(Err().find("kobrix: " + (dir_ / "KOBRIX01.RVX").string() + " is missing\n"), std::string::npos) << Err();
    // The report's music, KOBRIX07.RVX, a few seconds in.
    ASSERT_TRUE(WaitForErr("kobrix: no music: KOBRIX07.RVX is missing", 1)) << Err();
    std::this_thread::sleep_for(200ms);
    const auto silent = WindowShot(window, "silent.png");
    ASSERT_TRUE(silent);
    EXPECT_GE(CornerLabelTop(*silent, {"no music: KOBRIX07.RVX is missing"}), 0) << Err();
    // Once: not again after a jump that lands where it would play.
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
    Press("ctrl+Right");
    ASSERT_TRUE(WaitForErr("kobrix: at ", 1)) << Err();
    std::this_thread::sleep_for(300ms);
    Press("ctrl+q");
    EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
    const std::string err = Err();
    size_t said = 0;
    for (size_t at = err.find("no music:"); at != std::string::npos; at = err.find("no music:", at + 1)) ++said;
    EXPECT_EQ(said, 1u) << err;
  }
  // Shortly before the closing's music, where the pending file error ends the run.
  const auto trace = dir_ / "trace.txt";
  auto show = Start({"--start-at", "370", "--trace", trace.string()});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  std::optional<std::chrono::steady_clock::time_point> seen;
  std::optional<int> code;
  for (const auto until = std::chrono::steady_clock::now() + 40s; !code && std::chrono::steady_clock::now() < until;) {
    if (!seen) {
      // The text screen's light grey on black, in the window's top left corner.
      const auto shot = WindowShot(window, "end.png");
      if (shot && ExactCount(Crop(*shot, 0, 0, 320, 40), 0xAA, 0xAA, 0xAA) > 300) {
        seen = std::chrono::steady_clock::now();
      }
    }
    code = show->Wait(50ms);
  }
  ASSERT_TRUE(seen) << "no text screen at the end: " << Err();
  const auto held = std::chrono::steady_clock::now() - *seen;
  EXPECT_GE(held, 2500ms);
  EXPECT_LT(held, 8s);
  EXPECT_EQ(code, std::optional<int>(103)) << Err();
  const auto out = ReadFile(dir_ / "out.txt");
  EXPECT_EQ(std::string(out.begin(), out.end()), "Runtime error 103\n");
  // The trace is the headless run's from the landing on, and ends with the show's exit line.
  EXPECT_GT(ExpectTraceMatchesHeadlessAfterJumps(trace), 100u);
  const auto bytes = ReadFile(trace);
  const std::string t(bytes.begin(), bytes.end());
  EXPECT_TRUE(t.ends_with(" exit 103\n")) << t.substr(t.size() > 300 ? t.size() - 300 : 0);
}

// The keys of a window run's trace, in order.
std::vector<int> TraceKeys(const std::filesystem::path& trace) {
  const auto bytes = ReadFile(trace);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<int> keys;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string time, event;
    int code = -1;
    if (words >> time >> event >> code && event == "key") keys.push_back(code);
  }
  return keys;
}

// A click answers the menu on the line clicked (a line without an answer
// types nothing), and in the report it is a key.
TEST_F(PortKeys, AClickAnswersTheMenuOnItsLineAndIsAKeyInTheShow) {
  // The menu's three questions, headless: the line of each answer, 2, 2 and 1.
  const auto reference = dir_ / "reference.txt";
  RunTool({binary_, "--headless", "--data", dir_.path().string(), "--keys", "2@0.5,2@1,1@1.5", "--trace",
           reference.string()});
  std::vector<double> key_times;
  const std::vector<TraceFrame> frames = TraceFrames(reference, &key_times);
  ASSERT_EQ(key_times.size(), 3u);
  std::string list;
  std::vector<uint64_t> asked;
  for (const double t : key_times) {
    const auto after = std::find_if(frames.begin(), frames.end(), [&](const TraceFrame& f) { return f.t > t; });
    ASSERT_NE(after, frames.begin());
    asked.push_back(std::prev(after)->number);
    list += (list.empty() ? "" : ",") + std::to_string(asked.back());
  }
  RunTool({binary_, "--headless", "--data", dir_.path().string(), "--keys", "2@0.5,2@1,1@1.5", "--dump",
           (dir_ / "menu").string(), "--dump-frames", list});
  std::vector<int> rows;
  const std::string square = "\xE2\x96\xA0";  // character 254 of the dump's text, around each answer
  const std::string answers[] = {square + "2" + square, square + "2" + square, square + "1" + square};
  for (size_t q = 0; q < 3; ++q) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.txt", static_cast<unsigned long long>(asked[q]));
    const auto text = ReadFile(dir_ / "menu" / name);
    std::istringstream lines(std::string(text.begin(), text.end()));
    int row = 0, found = -1;
    for (std::string line; std::getline(lines, line); ++row) {
      if (found < 0 && line.find(answers[q]) != std::string::npos) found = row;
    }
    ASSERT_GE(found, 1) << name;
    rows.push_back(found);
  }

  const auto trace = dir_ / "trace.txt";
  Child show({binary_, "--data", dir_.path().string(), "--clock", "10:00:00", "--window", "640x480", "--trace",
              trace.string()},
             Env(), "/dev/null", (dir_ / "err.txt").string());
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  auto click = [&](int row) {
    const int y = static_cast<int>((row + 0.5) * 480 / 25);
    EXPECT_EQ(RunTool({"xdotool", "mousemove", "--window", window, "320", std::to_string(y), "click", "1"},
                      {"DISPLAY=" + display_}),
              0);
    std::this_thread::sleep_for(400ms);
  };
  click(0);  // the menu's heading: no answer there
  for (const int row : rows) click(row);
  std::this_thread::sleep_for(3s);  // into the report
  click(12);
  std::this_thread::sleep_for(7s);  // the show takes keys again before its first caption, 9 s in
  ASSERT_TRUE(AskToClose(window));
  EXPECT_EQ(show.Wait(10s), std::optional<int>(0)) << Err();
  EXPECT_EQ(TraceKeys(trace), (std::vector<int>{'2', '2', '1', ' '}));
}

// Without a sound card the sound library's own lines stay out of stderr:
// every line there is kobrix's.
TEST_F(PortKeys, OnlyKobrixsOwnLinesOnStderr) {
  std::vector<std::string> env = Env();
  for (std::string& e : env) {
    if (e.starts_with("SDL_AUDIODRIVER=")) e = "SDL_AUDIODRIVER=alsa";
  }
  std::vector<std::string> args = ShowArgs();
  Child show(args, env, "/dev/null", (dir_ / "err.txt").string());
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  ASSERT_TRUE(AskToClose(window));
  EXPECT_EQ(show.Wait(10s), std::optional<int>(0)) << Err();
  std::istringstream lines(Err());
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("kobrix: ", 0), 0u) << line;
}

// --no-vesa acts in the window as headless: the VESA answer ends the show at
// once with 0, as on an adapter without mode 101h.
TEST_F(PortKeys, NoVesaActsInTheWindowAsHeadless) {
  const auto trace = dir_ / "trace.txt";
  Child show({binary_, "--data", dir_.path().string(), "--keys", "2,1,1", "--no-vesa", "--window", "640x480", "--trace",
              trace.string()},
             Env(), "/dev/null", (dir_ / "err.txt").string());
  EXPECT_EQ(show.Wait(30s), std::optional<int>(0)) << Err();
  const auto bytes = ReadFile(trace);
  const std::string t(bytes.begin(), bytes.end());
  EXPECT_EQ(t.find("mode 101h"), std::string::npos) << t;
  EXPECT_NE(t.find(" exit 0\n"), std::string::npos) << t;
}

// The first frame of each part in a headless run with the same answers and
// clock: the frame line after the part's line, by the part's number.
std::vector<uint64_t> PartFirstFrames(const std::string& binary, const std::filesystem::path& data,
                                      const std::filesystem::path& trace) {
  RunTool({binary, "--headless", "--data", data.string(), "--keys", "2,2,1", "--clock", "10:00:00", "--trace",
           trace.string()});
  const auto bytes = ReadFile(trace);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<uint64_t> first;
  size_t parts_waiting = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string time, event;
    uint64_t n = 0;
    f >> time >> event >> n;
    if (event == "part") ++parts_waiting;
    if (event == "frame") {
      for (; parts_waiting > 0; --parts_waiting) first.push_back(n);
    }
  }
  return first;
}

TEST_F(PortKeys, PartJumpsLandOnEachPartsFirstFrame) {
  auto show = Start({"--start-at", "scene:5"});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
  Press("ctrl+p");  // within scene 5's caption, 8 s long
  const auto at_start = TakeScreenshot();
  // Paused, each jump lands paused: the next part, then back to the part
  // before (its start is within 3 s), and from there to the one before it.
  Press("ctrl+Next");
  const auto next = TakeScreenshot();
  Press("ctrl+Prior");
  const auto back = TakeScreenshot();
  Press("ctrl+Prior");
  const auto before = TakeScreenshot();
  ASSERT_TRUE(at_start && next && back && before) << Err();
  const std::vector<uint64_t> first = PartFirstFrames(binary_, dir_.path(), dir_ / "headless.txt");
  ASSERT_GE(first.size(), 8u);
  // Parts 0 and 1 are the menu and the opening: scene N is part N + 1.
  EXPECT_GE(at_start->frame, first[6]);
  EXPECT_LT(at_start->frame, first[7]);
  EXPECT_EQ(next->frame, first[7]);
  EXPECT_EQ(back->frame, first[6]);
  EXPECT_EQ(before->frame, first[5]);
  ExpectHeadlessFramesEqual({*next, *back, *before});
  const std::string err = Err();
  for (const char* part : {"Scene 5: THE BIG SCREEN WENT UP\n", "Scene 6: OUR CORNER\n", "Scene 4: THE HALL"}) {
    EXPECT_NE(err.find(part), std::string::npos) << part << " in " << err;
  }
  Press("ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
}

// A jump past the end lands on the last screen, which ends as the show ends:
// the credit text held, the trace's frames as headless, its exit line.
TEST_F(PortKeys, JumpsPastTheEndLandOnTheLastScreen) {
  {
    auto show = Start({"--start-at", "1000", "--trace", (dir_ / "trace.txt").string()});
    EXPECT_EQ(show->Wait(30s), std::optional<int>(0)) << Err();
    EXPECT_NE(Err().find("kobrix: --start-at 1000.0 is past the end: the show is "), std::string::npos) << Err();
    EXPECT_NE(Err().find("Credit screen"), std::string::npos) << Err();
    // The credit screen (held, where a headless run ends at once), then the exit line.
    ExpectTraceMatchesHeadlessAfterJumps(dir_ / "trace.txt");
    const auto bytes = ReadFile(dir_ / "trace.txt");
    const std::string t(bytes.begin(), bytes.end());
    EXPECT_NE(t.find(" jump\n"), std::string::npos);
    EXPECT_GT(std::count(t.begin(), t.end(), '\n'), 100) << t.substr(0, 500);
    EXPECT_TRUE(t.ends_with(" exit 0\n"));
    EXPECT_NE(ReadFile(dir_ / "out.txt").size(), 0u);  // the credit line
  }
  // Ctrl+Right within the last 10 s of the show does the same.
  std::filesystem::remove(dir_ / "err.txt");
  auto show = Start({"--start-at", "393", "--trace", (dir_ / "trace2.txt").string()});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
  Press("ctrl+Right");
  EXPECT_EQ(show->Wait(30s), std::optional<int>(0)) << Err();
  EXPECT_NE(Err().find("Credit screen"), std::string::npos) << Err();
  EXPECT_GT(ExpectTraceMatchesHeadlessAfterJumps(dir_ / "trace2.txt"), 0u);
}

// Rewinding stops at the first frame after the menu's last answer: the
// answers stand and the menu is not asked again.
TEST_F(PortKeys, RewindsNeverGoBackIntoTheMenu) {
  auto show = Start({"--start-at", "8"});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << Err();
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
  Press("ctrl+p");
  Press("ctrl+Left");
  const auto first = TakeScreenshot();
  Press("ctrl+Left");
  const auto second = TakeScreenshot();
  Press("ctrl+Prior");
  const auto third = TakeScreenshot();
  ASSERT_TRUE(first && second && third) << Err();
  const std::vector<uint64_t> starts = PartFirstFrames(binary_, dir_.path(), dir_ / "headless.txt");
  ASSERT_GE(starts.size(), 2u);
  for (const auto& shot : {*first, *second, *third}) EXPECT_EQ(shot.frame, starts[1]);
  ExpectHeadlessFramesEqual({*first});
  Press("ctrl+q");
  EXPECT_EQ(show->Wait(10s), std::optional<int>(0)) << Err();
}

// With no data at all the window itself says where it looked and how to get
// the demo set, in the text screen, until a key; then the show's own code.
TEST_F(Desktop, WithoutDataTheWindowSaysSoAndEndsWithTheShowsCode) {
  const auto empty = dir_ / "empty";
  std::filesystem::create_directories(empty);
  for (const auto& [keys, code] : {std::pair{"2,2,1", 103}, std::pair{"2,1,1", 1}}) {
    SCOPED_TRACE(keys);
    Child show({binary_, "--data", empty.string(), "--keys", keys, "--window", "640x480"}, Env(), "/dev/null",
               (dir_ / "err.txt").string());
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << Err();
    std::this_thread::sleep_for(500ms);
    // The typed-ahead answers do not end it: it waits for the user.
    EXPECT_EQ(show.Wait(0s), std::nullopt);
    const auto shot = Screenshot("no-data.png");
    ASSERT_TRUE(shot);
    // Light grey text on black, as the text screen shows it.
    EXPECT_GT(ExactCount(*shot, 0xAA, 0xAA, 0xAA), 2000);
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display_}), 0);
    EXPECT_EQ(RunTool({"xdotool", "key", "space"}, {"DISPLAY=" + display_}), 0);
    EXPECT_EQ(show.Wait(10s), std::optional<int>(code)) << Err();
    EXPECT_NE(Err().find("holds none of the data files"), std::string::npos) << Err();
  }
}

// Only kobrix's own line reaches the user: not the display library's about a
// missing session directory.
TEST(NoDesktop, SuggestsHeadless) {
  TempDir dir;
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR ";
  cmd += KobrixBinary().string() + " --data " + dir.path().string() + " 2>" + (dir / "err.txt").string();
  const int st = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(st), 2);
  const auto bytes = ReadFile(dir / "err.txt");
  const std::string err(bytes.begin(), bytes.end());
  EXPECT_NE(err.find("--headless"), std::string::npos) << err;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("kobrix: ", 0), 0u) << line;
}

}  // namespace
}  // namespace kobrix::testing
