// The demo data set end to end: made, checked, and read back through the
// show's own readers and through an independent PCX reader.
#include "tools/data/demo/data_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include "assets/readers.h"
#include "show/report_script.h"
#include "tests/testing.h"
#include "tools/data/check/check.h"
#include "tools/data/demo/records.h"

namespace kobrix::data {
namespace {

namespace fs = std::filesystem;
using kobrix::testing::ReadFile;
using kobrix::testing::TempDir;
using kobrix::testing::WriteFile;

std::string FileName(int n) { return DataFileName(n); }

// The data set, made once for the whole test program.
const fs::path& DataSet() {
  // Both statics are initialised once, on the first call, and in this order, because the lambda
  // writes into dir. Later calls hand out the same directory, and several tests hard-link its
  // files, so a test must never write to one of them in place.
  static TempDir dir;
  static bool made = [] {
    std::string error;
    bool ok = MakeDataSet(dir.path(), error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  // The expectation inside the lambda runs only on the first call. This one runs on each call, so
  // if making the set failed, later tests that use it are marked as failed too.
  EXPECT_TRUE(made);
  return dir.path();
}

// The code is the exit status of the shell that ran the command, or -1 if it could not be started
// or did not end by exiting, so -1 can never match the 0, 1 or 2 the tests expect.
struct CommandRun {
  int code;
  std::string out;
};

// Runs the command through the shell and collects its output until end of file. The redirection is
// appended to the text, so in a line such as "cd DIR && tool check" it applies to the last command
// only, which is the tool.
CommandRun RunCommand(const std::string& command, bool with_stderr = false) {
  CommandRun r{-1, ""};
  std::FILE* p = popen((command + (with_stderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the shell and returns a wait status, not an exit code, so it has to be taken
  // apart before it can be compared with 1 or 2.
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The single quotes keep a path with spaces one shell word. Callers append arguments with a
// leading space.
std::string Tool() { return std::string("'") + KOBRIX_DATA_TOOL + "'"; }

TEST(DataSet, MadeSetPassesTheCheckWithTheFileSizesTheShowReads) {
  const fs::path& dir = DataSet();
  for (const FileVerdict& v : CheckDataSet(dir)) EXPECT_EQ(v.problem, "") << v.name;
  // The products are plain file lengths: KOBRIX01 is 78 * 19481 = 1519518 bytes and KOBRIX02 is
  // 6402048 + 1 + 98040 = 6500089 bytes.
  const std::pair<int, uintmax_t> sizes[] = {
      {1, 78u * 19481}, {2, 6402048u + 1 + 20 * 4902}, {3, 303239}, {4, 64768}, {9, 7u * 64768}};
  for (auto [n, size] : sizes) EXPECT_EQ(fs::file_size(dir / FileName(n)), size) << FileName(n);
}

TEST(DataSet, CommandMakesTheSameBytesAndChecksAndExplainsItself) {
  TempDir other;
  EXPECT_EQ(RunCommand(Tool() + " make '" + other.path().string() + "'").code, 0);
  // A second run in another process must give the same bytes as the in-process call, so the
  // generator may not depend on time, chance or the target directory.
  for (int n = 1; n <= 9; ++n) EXPECT_TRUE(ReadFile(other / FileName(n)) == ReadFile(DataSet() / FileName(n))) << n;

  // A set is not replaced by a slip: only with --force.
  fs::resize_file(other / FileName(3), 10);
  const CommandRun again = RunCommand(Tool() + " make '" + other.path().string() + "'", true);
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.out.find("already holds data files"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("--force"), std::string::npos) << again.out;
  // The length of 10 set above serves as a marker: if the refused run had rewritten the file, it
  // would be full size again. The forced run below must then restore the full contents.
  EXPECT_EQ(fs::file_size(other / FileName(3)), 10u);
  EXPECT_EQ(RunCommand(Tool() + " make --force '" + other.path().string() + "'").code, 0);
  EXPECT_TRUE(ReadFile(other / FileName(3)) == ReadFile(DataSet() / FileName(3)));

  CommandRun check = RunCommand(Tool() + " check '" + other.path().string() + "'");
  EXPECT_EQ(check.code, 0);
  std::string expected;
  for (int n = 1; n <= 9; ++n) expected += FileName(n) + ": OK\n";
  EXPECT_EQ(check.out, expected);
  // Without DIR, check and info read where the show would: here, the current directory.
  const CommandRun here = RunCommand("cd '" + other.path().string() + "' && " + Tool() + " check");
  EXPECT_EQ(here.code, 0);
  EXPECT_EQ(here.out, expected);
  const CommandRun info_here = RunCommand("cd '" + other.path().string() + "' && " + Tool() + " info");
  EXPECT_EQ(info_here.code, 0);
  // rfind with start position 0 can only match at the very beginning, so this tests that the
  // output starts with the line naming the directory.
  EXPECT_EQ(info_here.out.rfind("Data set in " + other.path().string() + "\n", 0), 0u) << info_here.out;

  TempDir empty;
  CommandRun none = RunCommand(Tool() + " check '" + empty.path().string() + "'");
  EXPECT_EQ(none.code, 1);
  // Both files are absent, but only KOBRIX01 is an error that makes the exit code 1. KOBRIX05 is
  // reported as a warning.
  EXPECT_NE(none.out.find("KOBRIX01.RVX: missing"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("KOBRIX05.RVX: warning: missing"), std::string::npos) << none.out;

  CommandRun help = RunCommand(Tool() + " --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("make [--force] [--report FILE] [DIR]"), std::string::npos);
  // Usage errors exit with 2, apart from the 1 of a run that was understood but failed. The cases
  // are no command, two directories for make, a misspelt option, two directories for check and an
  // unknown command.
  for (const char* bad : {"", " make a b", " make --frc a", " check a b", " frobnicate dir"}) {
    EXPECT_EQ(RunCommand(Tool() + bad).code, 2) << bad;
  }
  // An option given twice is refused, as kobrix refuses it; a value is quoted on one line.
  for (const auto& [bad, says] : std::vector<std::pair<std::string, std::string>>{
           {" make --force --force a", "kobrix-data: option '--force' given twice\n"},
           {" make --report r --report r a", "kobrix-data: option '--report' given twice\n"},
           {" extract --speed 1 --speed 2 a b", "kobrix-data: option '--speed' given twice\n"},
           {" extract --mood 3 --mood 3 a b", "kobrix-data: option '--mood' given twice\n"},
           {" extract --mood '4\n' a b", "kobrix-data: --mood takes 1, 2 or 3, not '4\\n'\n"}}) {
    // With stderr merged in, the exact comparison also proves that nothing else is printed. In the
    // last case the shell passes a real line break inside the quotes, and the message must show it
    // as a backslash and an n.
    const CommandRun r = RunCommand(Tool() + bad, true);
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_EQ(r.out, says) << bad;
  }
}

// A file past the file-size limit is a write error that make names, not a
// signal that ends it without a word; make writes all nine or none, and
// leaves no part file behind.
TEST(DataSet, MakePastTheFileSizeLimitNamesTheFile) {
  // The limit is set in the shell that popen starts, so it ends with that shell and does not touch
  // the test program. It allows 6000 * 512 = 3072000 bytes, between the 1519518 of KOBRIX01 and
  // the 6500089 of KOBRIX02.
  TempDir dir;
  // KOBRIX01.RVX fits under 3 MB (6000 blocks of 512 bytes), KOBRIX02.RVX does not.
  const CommandRun r = RunCommand("ulimit -f 6000; " + Tool() + " make '" + dir.path().string() + "'", true);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "kobrix-data: " + (dir / FileName(2)).string() +
                       ": cannot be written: File too large; nothing written: the files in " + dir.path().string() +
                       " are as they were\n");
  // Even KOBRIX01, which fits under the limit, must be gone. Collecting the names in a set makes a
  // failure print what was left.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{});
}

TEST(DataSetCheck, AWrongDirectoryIsOneLineAndOnlyRegularFilesAreDataFiles) {
  TempDir dir;
  for (const auto& [path, says] : std::vector<std::pair<fs::path, std::string>>{
           {dir / "none", "no such directory"}, {DataSet() / FileName(1), "not a directory"}}) {
    const CommandRun r = RunCommand(Tool() + " check '" + path.string() + "'", true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "kobrix-data: " + path.string() + ": " + says + "\n");
  }
  // Hard links give the directory regular files without copying them. Removing a name below drops
  // only this directory's link, and the shared set keeps its file.
  for (int n = 1; n <= 9; ++n) fs::create_hard_link(DataSet() / FileName(n), dir / FileName(n));
  fs::remove(dir / FileName(4));
  fs::create_directory(dir / FileName(4));
  fs::remove(dir / FileName(8));
  // Opening a FIFO for reading blocks until a writer comes, and /dev/zero never reaches an end, so
  // check has to look at the file type before it reads, or this test would hang.
  ASSERT_EQ(mkfifo((dir / FileName(8)).c_str(), 0600), 0);
  fs::remove(dir / FileName(9));
  fs::create_symlink("/dev/zero", dir / FileName(9));
  const CommandRun r = RunCommand(Tool() + " check '" + dir.path().string() + "'");
  EXPECT_EQ(r.code, 1);
  std::string expected;
  for (int n = 1; n <= 9; ++n) {
    // The same fault weighs differently by file: 4 and 9 are needed, so theirs are errors and the
    // exit code is 1, while 8 is a module and gets a warning with its effect on the show.
    expected += FileName(n) + (n == 4 || n == 9 ? ": not a regular file\n"
                               : n == 8     ? ": warning: not a regular file; the closing plays without music\n"
                                            : ": OK\n");
  }
  EXPECT_EQ(r.out, expected);
}

// The show plays a set whose modules are missing or damaged, without music in
// those parts: check says so as a warning and exits 0, as info does.
TEST(DataSetCheck, AModuleTheShowCannotPlayIsAWarning) {
  TempDir dir;
  for (int n = 1; n <= 9; ++n) fs::create_hard_link(DataSet() / FileName(n), dir / FileName(n));
  // The link must go before the new bytes are written. Opening the existing name for writing would
  // change the file that the shared set holds under the same inode.
  fs::remove(dir / FileName(6));
  kobrix::testing::WriteFile(dir / FileName(6), std::vector<uint8_t>(3000, 0x5A));
  fs::remove(dir / FileName(8));
  const CommandRun check = RunCommand(Tool() + " check '" + dir.path().string() + "'");
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_NE(check.out.find("KOBRIX06.RVX: warning: module: "), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("; the report plays without music in mood 2\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("KOBRIX08.RVX: warning: missing; the closing plays without music\n"), std::string::npos)
      << check.out;
  const CommandRun info = RunCommand(Tool() + " info '" + dir.path().string() + "'");
  EXPECT_EQ(info.code, 0) << info.out;
  EXPECT_NE(info.out.find("The show can play this set, without music where a warning says."), std::string::npos)
      << info.out;
}

// A machine reading the made data set.
struct Reader {
  explicit Reader(Host& host) : m(host, nullptr, DataSet(), silent) { m.display.AllocateOffscreenBuffer(); }
  // Declared before m because members are built in this order and destroyed in reverse: silent
  // exists when m is constructed with it and is still there when m is destroyed.
  SilentMusic silent;
  Machine m;
};

TEST(DataSetReaders, PicturesAndBackgroundLoadAsDrawn) {
  HeadlessHost host({}, 0);
  Reader r(host);
  for (int n = 0; n < kArchivePictures; ++n) {
    const IndexedPicture p = MakeArchivePicture(n);
    LoadArchivePicture(r.m, n);
    EXPECT_TRUE(r.m.fades.target == p.palette) << n;
    EXPECT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(), r.m.display.Offscreen())) << n;
  }
  // This is the palette of the last archive picture loaded. Loading the background must change the
  // pixels only and leave this palette as the target.
  const Palette before = r.m.fades.target;
  const IndexedPicture bg = MakeReportBackground();
  // LoadReportBackground takes no file name as an argument, so the name is put into the assets
  // before the call.
  r.m.assets.background_file_name = kReportBackground;
  LoadReportBackground(r.m);
  EXPECT_TRUE(std::equal(bg.pixels.begin(), bg.pixels.end(), r.m.display.Offscreen()));
  EXPECT_TRUE(r.m.fades.target == before);
  EXPECT_EQ(r.m.files.pending(), 0);
}

TEST(DataSetReaders, ThePhotosOfTheScenesShowAsDrawnAndDifferClearly) {
  HeadlessHost host({}, 0);
  Reader r(host);
  r.m.display.SetVideoMode(0x13);
  std::vector<std::vector<uint8_t>> shown;
  for (const ReportScene& scene : BuiltInReport().scenes) {
    const std::vector<uint8_t> photo = MakePhoto(scene.photo);
    ShowPhoto(r.m, scene.photo);
    const uint8_t* screen = r.m.display.Screen();
    // The photo sits in a 320-pixel-wide screen with its top left corner at row 12, column 80, so
    // photo row 0 starts at 12 * 320 + 80 = 3920. Comparing row by row skips the screen around it.
    for (int row = 0; row < kPhotoHeight; ++row) {
      ASSERT_TRUE(std::equal(photo.begin() + row * kPhotoWidth, photo.begin() + (row + 1) * kPhotoWidth,
                             screen + (12 + row) * 320 + 80))
          << "photo " << scene.photo << ", row " << row;
    }
    shown.push_back(photo);
  }
  // Each pair is compared once, and more than a fifth of the pixels must differ. Two scenes that
  // used the same photo would give 0 and fail.
  for (size_t a = 0; a < shown.size(); ++a) {
    for (size_t b = a + 1; b < shown.size(); ++b) {
      size_t differ = 0;
      for (size_t i = 0; i < shown[a].size(); ++i) differ += shown[a][i] != shown[b][i];
      EXPECT_GT(differ, shown[a].size() / 5) << "photos of scenes " << a + 1 << " and " << b + 1;
    }
  }
  EXPECT_EQ(r.m.files.pending(), 0);
}

// Compares every frame shown with the next frame the generator drew: stored
// pixel j of each row at column 81 + 2j of the window.
class FrameMatcher final : public Host {
 public:
  Ticks Now() override { return now_; }
  // Sleeping just moves the clock forward, so an animation plays without real waiting. The max
  // keeps time from running backwards when the requested tick has already passed.
  void SleepUntil(Ticks t) override { now_ = std::max(now_, t); }
  // A picture that does not match is passed over without a failure, and next moves on only after a
  // complete match. The matcher thus proves that the expected frames appear whole and in order,
  // not that nothing else is shown between them.
  void Present(const FrameView& f) override {
    if (f.mode != VideoMode::Vga13h || next >= expected.size()) return;
    const std::vector<uint8_t>& want = expected[next];
    for (int i = 0; i < kFrameHeight; ++i) {
      for (int j = 0; j < kFrameWidth; ++j) {
        // For i = 1 and j = 2 this reads 13 * 320 + 81 + 4 = 4245. Only every second column of the
        // window is compared; the columns between are not looked at.
        if (f.picture[(12 + i) * 320 + 81 + 2 * j] != want[i * kFrameWidth + j]) return;
      }
    }
    ++next;
  }
  std::optional<uint8_t> TakeArrivedKey() override { return std::nullopt; }
  Ticks NextKeyTime() override { return kNoMoreKeys; }
  Ticks TimeOfDay() override { return now_; }

  std::vector<std::vector<uint8_t>> expected;
  // Index of the frame awaited next. It equals expected.size() once all have been seen, and it
  // must be set back to 0 whenever expected is replaced.
  size_t next = 0;

 private:
  Ticks now_ = 0;
};

TEST(DataSetReaders, EveryAnimationFramePlaysAsStored) {
  FrameMatcher host;
  Reader r(host);
  r.m.display.SetVideoMode(0x13);
  for (int n = 1; n <= kAnimations; ++n) {
    host.expected = MakeAnimation(n);
    host.next = 0;
    ASSERT_EQ(static_cast<int>(host.expected.size()), AnimationFrames(n));
    for (const auto& frame : host.expected) {
      ASSERT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t v) { return v < 16; })) << n;
    }
    PlayAnimation(r.m, static_cast<uint16_t>(n), 1);
    EXPECT_EQ(host.next, host.expected.size()) << "animation " << n << ": frames shown as drawn";
  }
  EXPECT_EQ(r.m.files.pending(), 0);
}

TEST(DataSetReaders, RlePicturesAndOverlaysDecodeAsDrawn) {
  HeadlessHost host({}, 0);
  Reader r(host);
  r.m.display.SetVesaMode();
  // Copies the visible part of video memory, so each call gives a snapshot that can be compared
  // whole with the drawn pixels.
  auto visible = [&r] {
    std::span<uint8_t> vram = r.m.display.VideoMemory();
    return std::vector<uint8_t>(vram.begin(), vram.begin() + kVesaVisibleBytes);
  };
  const IndexedPicture opening = MakeRlePicture(0);
  ShowRlePicture(r.m, kRleRecords[0].offset, kRleRecords[0].size);
  EXPECT_TRUE(visible() == opening.pixels);
  EXPECT_TRUE(r.m.fades.target == opening.palette);

  // From here on screen is the test's own model of the display: record 10 is the base, and the
  // overlays 1 to 9 are laid on it in turn.
  IndexedPicture screen = MakeRlePicture(10);
  // Colour 32 is ramped over the closing picture: only the credits may use it.
  EXPECT_EQ(std::count(screen.pixels.begin(), screen.pixels.end(), kCreditColour), 0);
  // Cleared so that the opening picture's palette, checked above, cannot pass for one loaded
  // later.
  r.m.fades.target = {};
  ShowRlePicture(r.m, kRleRecords[10].offset, kRleRecords[10].size);
  EXPECT_TRUE(visible() == screen.pixels);
  for (int k = 1; k <= 9; ++k) {
    const IndexedPicture overlay = MakeRlePicture(k);
    // Without this, an overlay with no text at all would satisfy the count comparison at the end
    // of the loop with 0 equal to 0.
    EXPECT_GT(std::count(overlay.pixels.begin(), overlay.pixels.end(), kCreditColour), 100) << k;
    for (size_t i = 0; i < overlay.pixels.size(); ++i) {
      // Pixels of value kOverlayKeep let the earlier picture show through. The model builds up
      // from one overlay to the next, so the order of the loop matters.
      if (overlay.pixels[i] != kOverlayKeep) screen.pixels[i] = overlay.pixels[i];
    }
    OverlayRlePicture(r.m, kRleRecords[k].offset, kRleRecords[k].size);
    EXPECT_TRUE(visible() == screen.pixels) << "after overlay " << k;
    EXPECT_TRUE(r.m.fades.target == overlay.palette) << k;
    // Each overlay wipes the credit before it: only its own text shows.
    EXPECT_EQ(std::count(screen.pixels.begin(), screen.pixels.end(), kCreditColour),
              std::count(overlay.pixels.begin(), overlay.pixels.end(), kCreditColour))
        << k;
  }
  EXPECT_EQ(r.m.files.pending(), 0);
}

// A python3 that has Pillow, or "".
std::string PythonWithPillow() {
  // Success is judged by the import alone: a missing interpreter and one without the module both
  // give a nonzero code, and the next candidate is tried.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (RunCommand(std::string(python) + " -c 'import PIL'").code == 0) return python;
  }
  return "";
}

TEST(DataSetPillow, EveryRleRecordDecodesIdentically) {
  const std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL is not installed";
  const std::vector<uint8_t> archive = ReadFile(DataSet() / kRleArchive);
  TempDir files;
  std::string command = python + " '" KOBRIX_PCX_SCRIPT "'";
  std::string expected;
  for (size_t k = 0; k < kRleRecords.size(); ++k) {
    const fs::path file = files / ("record" + std::to_string(k) + ".pcx");
    const auto begin = archive.begin() + kRleRecords[k].offset;
    // Cuts record k out of the archive by its offset and size. Each record is a complete PCX file
    // by itself, so an outside decoder can open it.
    WriteFile(file, std::vector<uint8_t>(begin, begin + kRleRecords[k].size));
    command += " '" + file.string() + "'";
    const IndexedPicture p = MakeRlePicture(static_cast<int>(k));
    // The script prints one line for each file in argument order, with checksums of the decoded
    // pixels and of the 768 palette bytes. Matching both stands for matching the contents.
    expected += "PCX P 640 480 " + std::to_string(crc32(0, p.pixels.data(), static_cast<uInt>(p.pixels.size()))) +
                " " + std::to_string(crc32(0, p.palette.data(), 768)) + "\n";
  }
  CommandRun run = RunCommand(command);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, expected);
}

TEST(DataSetCheck, NamesTheFileAndTheFault) {
  struct Case {
    const char* what;
    int file;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* says;  // "" when only the fault's presence is certain
  };
  // Each entry damages one file in one way. In the frame length case, 18 replaces the high byte of
  // the length stored after the count byte; the low byte 37 stays, which gives 18 * 256 + 37 =
  // 4645, the number in the message.
  const Case cases[] = {
      {"truncated photos", 1, [](auto& b) { b.pop_back(); }, "too short"},
      {"animation count byte", 2, [](auto& b) { ++b[kAnimationOffsetTable[5]]; }, "animation 5"},
      {"last animation cut", 2, [](auto& b) { b.resize(b.size() - 100); }, "animation 37"},
      {"frame length", 2, [](auto& b) { b[kAnimationOffsetTable[9] + 1] = 18; }, "animation 9 (offset 1705904), frame 1: length 4645"},
      {"pcx palette marker", 3, [](auto& b) { b[kRleRecords[4].offset + kRleRecords[4].size - 769] = 0; }, "record 4"},
      {"pcx coding", 3,
       [](auto& b) {
         // Overwrites only the coded pixels: the 128-byte header stays, and so do the marker byte
         // and the 768 palette bytes before the next record. In PCX coding 0xC0 is a run of length
         // zero, so the data never yields a pixel.
         std::fill(b.begin() + kRleRecords[7].offset + 128, b.begin() + kRleRecords[8].offset - 769, 0xC0);
       },
       "record 7"},
      {"unknown module signature", 6, [](auto& b) { std::copy_n("ABCD", 4, b.begin() + 1080); }, ""},
      {"palette above 63", 9, [](auto& b) { b[3 * 64768 + 5] = 64; }, "picture 3"},
      {"missing background", 4, [](auto& b) { b.clear(); }, "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (int n = 1; n <= 9; ++n) {
      std::vector<uint8_t> bytes = ReadFile(DataSet() / FileName(n));
      if (n != c.file) {
        fs::create_hard_link(DataSet() / FileName(n), dir / FileName(n));
        continue;
      }
      c.spoil(bytes);
      // A case that empties the bytes gets no file at all, which is how the missing background is
      // made. Otherwise the damaged copy is written under a fresh name, so the shared set is not
      // touched.
      if (!bytes.empty()) WriteFile(dir / FileName(n), bytes);
    }
    for (const FileVerdict& v : CheckDataSet(dir.path())) {
      if (v.name != FileName(c.file)) {
        // Damage to one file must not be blamed on another.
        EXPECT_EQ(v.problem, "") << v.name;
      } else {
        // The problem text is set for modules too, although the check command reports those only
        // as warnings.
        EXPECT_NE(v.problem, "");
        EXPECT_NE(v.problem.find(c.says), std::string::npos) << v.problem;
      }
    }
  }
}

}  // namespace
}  // namespace kobrix::data
