// kobrix.exe's window under Wine on a virtual X display: it opens, answers the
// window's keys, and a Ctrl+F5 screenshot is the frame a Linux headless run
// dumps.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/testing.h"
#include "tests/window/window_testing.h"
#include "tests/windows/wine.h"
#include "tools/data/demo/data_set.h"

namespace kobrix::testing {
namespace {

using namespace std::chrono_literals;

std::optional<std::vector<uint8_t>> ReadRgb(const std::filesystem::path& file, int& w, int& h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, file.c_str())) return std::nullopt;
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  return rgb;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// The 32x32 picture of an .ico as 0xAARRGGBB, top row first (its 32-bit
// DIB entry, as ImageMagick writes every size below 256).
std::vector<uint32_t> IcoEntry32(const std::filesystem::path& ico) {
  const std::vector<uint8_t> d = ReadFile(ico);
  auto u32 = [&](size_t at) {
    return at + 4 <= d.size() ? d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24 : 0u;
  };
  const size_t count = d.size() >= 6 ? d[4] | d[5] << 8 : 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    if (entry + 16 > d.size() || d[entry] != 32 || d[entry + 1] != 32) continue;
    const size_t bits = u32(entry + 12) + 40;  // after the BITMAPINFOHEADER
    if (bits + 32 * 32 * 4 > d.size()) return {};
    std::vector<uint32_t> argb;
    for (int y = 31; y >= 0; --y) {  // the DIB is stored bottom up
      for (int x = 0; x < 32; ++x) argb.push_back(u32(bits + (static_cast<size_t>(y) * 32 + x) * 4));
    }
    return argb;
  }
  return {};
}

class WineWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = WineMissing(); !why.empty()) GTEST_SKIP() << why;
    for (const char* tool : {"Xvfb", "xdotool", "xprop"}) {
      if (Output(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    std::string error;
    ASSERT_TRUE(data::MakeDataSet(dir_ / "data", error)) << error;
    // A session left by an earlier test would draw on its own display, or on none.
    EndWineSession();
    xvfb_ = StartXvfb("1280x1024x24", display_);
    ASSERT_TRUE(xvfb_) << "Xvfb did not start";
  }
  void TearDown() override {
    if (!display_.empty()) EndWineSession();
    if (xvfb_) xvfb_->Stop();
  }
  void Press(const std::string& key) {
    EXPECT_EQ(std::system(("DISPLAY=" + display_ + " xdotool key " + key).c_str()), 0);
  }
  std::string WaitForWindow() {
    for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      const std::string id = Output("DISPLAY=" + display_ + " xdotool search --onlyvisible --name FaXoN 2>/dev/null");
      if (!id.empty()) return id.substr(0, id.find('\n'));
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }

  TempDir dir_;
  std::unique_ptr<Child> xvfb_;
  std::string display_;
};

TEST_F(WineWindow, OpensAnswersKeysAndItsScreenshotIsTheHeadlessFrame) {
  const std::vector<std::string> show = {"--data", "data", "--keys", "2,2,1", "--clock", "10:00:00"};
  std::vector<std::string> args = show;
  // A folder named outside ASCII, as a user's folders often are.
  const std::string shots = "Bilder-\xc3\xa4";
  for (const std::string& a : std::vector<std::string>{"--window", "640x480", "--screenshot-dir", shots}) {
    args.push_back(a);
  }
  std::filesystem::create_directories(dir_ / shots);  // a directory that is not there is refused
  WineChild kobrix(WindowsProgram("kobrix"), args, dir_.path(),
                   {"DISPLAY=" + display_, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw"});
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << kobrix.Err();
  // The window shows kobrix's icon: Wine hands the window class's icon to X
  // as _NET_WM_ICON, which must be the .ico's 32x32 picture.
  const std::filesystem::path ico = WindowsProgram("kobrix").parent_path().parent_path() / "kobrix.ico";
  if (std::filesystem::exists(ico)) {
    const std::string prop = Output("DISPLAY=" + display_ + " xprop -id " + window +
                                    " -notype -f _NET_WM_ICON 32c '=$0+\\n' _NET_WM_ICON 2>/dev/null");
    std::vector<uint32_t> shown;
    for (size_t at = prop.find('='); at != std::string::npos && at + 1 < prop.size(); at = prop.find(',', at + 1)) {
      shown.push_back(static_cast<uint32_t>(std::strtoull(prop.c_str() + at + 1, nullptr, 10)));
    }
    ASSERT_GE(shown.size(), 2u + 32 * 32) << prop.substr(0, 200);
    EXPECT_EQ(shown[0], 32u);
    EXPECT_EQ(shown[1], 32u);
    EXPECT_TRUE(std::vector<uint32_t>(shown.begin() + 2, shown.begin() + 2 + 32 * 32) == IcoEntry32(ico))
        << "the window's icon is not kobrix's";
  }
  EXPECT_EQ(std::system(("DISPLAY=" + display_ + " xdotool windowfocus --sync " + window).c_str()), 0);
  std::this_thread::sleep_for(3s);  // into the report
  Press("ctrl+F5");
  unsigned long long frame = 0;
  std::string err;
  for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    err = kobrix.Err();
    const size_t at = err.find("kobrix: screenshot ");
    double seconds = 0;
    char file[256] = {};
    if (at != std::string::npos &&
        std::sscanf(err.c_str() + at, "kobrix: screenshot %255s (frame %llu at %lf s)", file, &frame, &seconds) == 3) {
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GT(frame, 0u) << err;
  Press("ctrl+q");
  EXPECT_EQ(kobrix.Wait(20000), std::optional<int>(0)) << kobrix.Err();

  std::vector<std::string> headless = show;
  for (const std::string& a :
       std::vector<std::string>{"--headless", "--dump", "dump", "--dump-frames", std::to_string(frame)}) {
    headless.push_back(a);
  }
  RunProgram(KobrixBinary(), headless, dir_.path());
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", frame);
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  const auto shot = ReadRgb(dir_ / shots / "kobrix-0001.png", w1, h1);
  const auto dump = ReadRgb(dir_ / "dump" / name, w2, h2);
  ASSERT_TRUE(shot && dump) << err;
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(h1, h2);
  EXPECT_TRUE(*shot == *dump) << "the screenshot differs from the headless " << name;
}

// Ctrl+F5 without --screenshot-dir in a folder that takes no file (/proc):
// the screenshot goes to Pictures\kobrix, and the note names it there. The
// test points the user's Pictures folder at its own for the run.
TEST_F(WineWindow, ScreenshotsGoToPicturesWhereTheCurrentFolderCannotBeWritten) {
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  const Ran old = RunProgram("wine", {"reg", "query", key, "/v", "My Pictures"}, dir_.path(), {"DISPLAY=" + display_});
  const std::string type = "REG_EXPAND_SZ    ";
  const size_t at = old.out.find(type);
  ASSERT_NE(at, std::string::npos) << old.out;
  const std::string old_value = old.out.substr(at + type.size(), old.out.find_first_of("\r\n", at) - at - type.size());
  std::filesystem::create_directories(dir_ / "Pictures");
  const std::string pictures = "Z:" + (dir_ / "Pictures").string();
  std::string windows_pictures = pictures;
  std::replace(windows_pictures.begin(), windows_pictures.end(), '/', '\\');
  auto set = [&](const std::string& value) {
    return RunProgram("wine", {"reg", "add", key, "/v", "My Pictures", "/t", "REG_EXPAND_SZ", "/d", value, "/f"},
                      dir_.path(), {"DISPLAY=" + display_})
        .code;
  };
  ASSERT_EQ(set(windows_pictures), 0);
  struct Back {
    std::function<int(const std::string&)> set;
    std::string value;
    ~Back() { set(value); }
  } back{set, old_value};

  WineChild kobrix(
      WindowsProgram("kobrix"), {"--data", (dir_ / "data").string(), "--keys", "2,2,1", "--window", "640x480"}, "/proc",
      {"DISPLAY=" + display_, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir_ / "audio.raw").string()},
      dir_.path());
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << kobrix.Err();
  EXPECT_EQ(std::system(("DISPLAY=" + display_ + " xdotool windowfocus --sync " + window).c_str()), 0);
  std::this_thread::sleep_for(2s);
  Press("ctrl+F5");
  const std::string said = "kobrix: screenshot " + windows_pictures + "\\kobrix\\kobrix-0001.png (frame ";
  std::string err;
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       err.find(said) == std::string::npos && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    err = kobrix.Err();
  }
  EXPECT_NE(err.find(said), std::string::npos) << err;
  Press("ctrl+q");
  EXPECT_EQ(kobrix.Wait(20000), std::optional<int>(0)) << kobrix.Err();
  int w = 0, h = 0;
  EXPECT_TRUE(ReadRgb(dir_ / "Pictures/kobrix/kobrix-0001.png", w, h)) << "no screenshot in Pictures\\kobrix";
}

// Started as Explorer or the Start menu start it (no console, no streams, in
// its own folder, which holds no data), with no data anywhere, kobrix asks in
// a box whether to make the demo data set. xdotool answers it as a user
// does, with the box's keys (Enter is its default, Yes; N is No): the box and
// its answer are Windows' own, which no stand-in would test. Wine's msgbox
// channel shows the text it was given.
class WineFirstStart : public WineWindow {
 protected:
  void SetUp() override {
    WineWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // On the test's display: the session this starts is the one kobrix then shows its windows in.
    const Ran where =
        RunProgram("wine", {"cmd", "/c", "echo", "%LOCALAPPDATA%\\kobrix"}, dir_.path(), {"DISPLAY=" + display_});
    user_data_text_ = where.out.substr(0, where.out.find_first_of("\r\n"));
    user_data_ = LinuxPathOf(user_data_text_);
    ASSERT_FALSE(user_data_.empty()) << where.out << where.err;
    std::filesystem::remove_all(user_data_);  // the prefix is shared: no set left by another run
  }
  void TearDown() override {
    if (!user_data_.empty()) std::filesystem::remove_all(user_data_);
    WineWindow::TearDown();
  }
  // kobrix.exe as a double-click starts it; its Wine messages (the box's text) in child-err.txt.
  std::unique_ptr<WineChild> DoubleClick(const std::string& program) {
    return std::make_unique<WineChild>(
        "wine", std::vector<std::string>{"start", "/wait", "/unix", WindowsProgram(program).string()}, dir_.path(),
        std::vector<std::string>{"DISPLAY=" + display_, "WINEDEBUG=-all,+msgbox", "SDL_AUDIODRIVER=disk",
                                 "SDL_DISKAUDIOFILE=audio.raw"});
  }
  std::string WaitForNamed(const std::string& name) {
    for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      const std::string id =
          Output("DISPLAY=" + display_ + " xdotool search --onlyvisible --name '" + name + "' 2>/dev/null");
      if (!id.empty()) return id.substr(0, id.find('\n'));
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }
  void Answer(const std::string& window, const std::string& key) {
    EXPECT_EQ(std::system(("DISPLAY=" + display_ + " xdotool windowfocus --sync " + window + " key " + key).c_str()),
              0);
  }
  // What the box said, as Wine's msgbox channel quotes it.
  std::string BoxText(const WineChild& child) {
    const std::string err = child.Err();
    const size_t at = err.find("MSGBOX_OnInit L\"");
    return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
  }

  std::string user_data_text_;
  std::filesystem::path user_data_;
};

TEST_F(WineFirstStart, NoEndsAsWithoutDataBefore) {
  auto kobrix = DoubleClick("kobrix");
  const std::string box = WaitForNamed("kobrix: no data");
  ASSERT_FALSE(box.empty()) << "no message box";
  const std::string text = BoxText(*kobrix);
  EXPECT_NE(text.find("Make the demo data set now?"), std::string::npos) << text;
  std::string user;  // as the channel quotes it, each backslash doubled
  for (const char c : user_data_text_) user.append(c == '\\' ? 2 : 1, c);
  EXPECT_NE(text.find("It is written to " + user + ","), std::string::npos) << text;
  Answer(box, "n");
  // The window says where it looked and how to get data, as without the question.
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "no window after the box";
  std::this_thread::sleep_for(1s);
  Answer(window, "space");
  const Ran linux_run = RunProgram(KobrixBinary(), {"--headless", "--data", "nowhere", "--keys", "2,2,1"}, dir_.path());
  EXPECT_EQ(kobrix->Wait(30000), std::optional<int>(linux_run.code)) << kobrix->Err();
  EXPECT_FALSE(std::filesystem::exists(user_data_)) << "a set was made after No";
}

TEST_F(WineFirstStart, YesMakesTheDemoSetAndPlaysIt) {
  auto kobrix = DoubleClick("kobrix");
  const std::string box = WaitForNamed("kobrix: no data");
  ASSERT_FALSE(box.empty()) << "no message box";
  Answer(box, "Return");
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "no show after Yes";
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "KOBRIX0" + std::to_string(n) + ".RVX";
    EXPECT_TRUE(ReadFile(user_data_ / name) == ReadFile(dir_ / "data" / name)) << name;
  }
  Answer(window, "ctrl+q");
  EXPECT_EQ(kobrix->Wait(30000), std::optional<int>(0)) << kobrix->Err();
}

// Where the set cannot be made, the console that kobrix opened for the
// making stays, with kobrix-data's message, until a key is pressed; kobrix
// then ends with kobrix-data's exit code and opens no window.
TEST_F(WineFirstStart, AFailedMakingStaysUntilAKeyAndEndsWithItsCode) {
  // A shortcut's --data naming a folder that cannot be made (/proc takes none).
  auto kobrix = std::make_unique<WineChild>(
      "wine",
      std::vector<std::string>{"start", "/wait", "/unix", WindowsProgram("kobrix").string(), "--data",
                               "/proc/kobrix-data"},
      dir_.path(), std::vector<std::string>{"DISPLAY=" + display_, "WINEDEBUG=-all,+msgbox"});
  const std::string box = WaitForNamed("kobrix: no data");
  ASSERT_FALSE(box.empty()) << "no message box";
  EXPECT_NE(BoxText(*kobrix).find("It is written to Z:\\\\proc\\\\kobrix-data,"), std::string::npos)
      << BoxText(*kobrix);
  Answer(box, "Return");
  const std::string console = WaitForNamed("kobrix: making the demo data set");
  ASSERT_FALSE(console.empty()) << "no console for the making";
  EXPECT_EQ(kobrix->Wait(2000), std::nullopt) << "the console closed without a key";
  Answer(console, "space");
  const Ran linux_make = RunProgram(LinuxDataTool(), {"make", "/proc/kobrix-data"}, dir_.path());
  ASSERT_NE(linux_make.code, 0);
  EXPECT_EQ(kobrix->Wait(30000), std::optional<int>(linux_make.code)) << kobrix->Err();
  EXPECT_EQ(Output("DISPLAY=" + display_ + " xdotool search --onlyvisible --name FaXoN 2>/dev/null"), "");
}

// kobrix-data.exe double-clicked gets a console of its own, which waits for a
// key before it closes; its exit code is kept.
TEST_F(WineFirstStart, DataToolOnItsOwnConsoleWaitsForAKey) {
  auto tool = DoubleClick("kobrix-data");
  const std::string console = WaitForNamed("kobrix-data.exe");
  ASSERT_FALSE(console.empty()) << "no console";
  EXPECT_EQ(tool->Wait(2000), std::nullopt) << "the console closed without a key";
  Answer(console, "space");
  EXPECT_EQ(tool->Wait(30000), std::optional<int>(2));  // no command: its usage, exit code 2
}

}  // namespace
}  // namespace kobrix::testing
