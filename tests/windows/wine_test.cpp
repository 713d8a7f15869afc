// kobrix.exe and kobrix-data.exe under Wine give what the Linux programs
// give: the same trace and music, the same data files, the same exit codes.
#include <gtest/gtest.h>

#include <set>

#include "tests/golden/golden_list.h"
#include "tests/testing.h"
#include "tests/windows/wine.h"
#include "tools/data/demo/data_set.h"

namespace kobrix::testing {
namespace {

namespace fs = std::filesystem;

class Wine : public ::testing::Test {
 protected:
  // The data set is made in this process, by the Linux build's code, and serves as the reference
  // for what the Windows tools make. A skip or a failed assertion here keeps the test body from
  // running.
  void SetUp() override {
    if (const std::string why = WineMissing(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    ASSERT_TRUE(data::MakeDataSet(dir_ / "data", error)) << error;
  }
  // Linux and Windows runs share dir_ as working directory, so relative paths mean the same to
  // both, and their output files need different names.
  Ran Linux(const std::vector<std::string>& args) { return RunProgram(KobrixBinary(), args, dir_.path()); }
  Ran Windows(const std::vector<std::string>& args) { return RunProgram(WindowsProgram("kobrix"), args, dir_.path()); }
  TempDir dir_;
};

std::vector<std::string> DataFiles() {
  std::vector<std::string> names;
  for (int n = 1; n <= 9; ++n) names.push_back("KOBRIX0" + std::to_string(n) + ".RVX");
  return names;
}

std::string ReadText(const fs::path& file) {
  const std::vector<uint8_t> bytes = ReadFile(file);
  return std::string(bytes.begin(), bytes.end());
}

void ExpectSameFiles(const fs::path& a, const fs::path& b) {
  for (const std::string& name : DataFiles()) {
    // An ASSERT in a helper leaves just the helper: the calling test goes on after a missing file.
    ASSERT_TRUE(fs::exists(b / name)) << b / name;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files.
    EXPECT_TRUE(ReadFile(a / name) == ReadFile(b / name)) << name << " differs";
  }
}

// The VESA path (its 640x480 credits) and the standard VGA one, each to its end.
TEST_F(Wine, HeadlessShowGivesTheLinuxTraceAndMusicOnBothPaths) {
  for (const std::string keys : {"2,1,1", "2,2,1"}) {
    SCOPED_TRACE(keys);
    // The clock is fixed because the two runs happen one after the other and would otherwise start
    // at different times of day.
    const std::vector<std::string> common = {"--headless", "--data", "data", "--keys", keys, "--clock", "10:00:00",
                                             "--audio-rate", "11025"};
    // with("linux") adds --trace linux.txt and --audio linux.wav to the common arguments, so the
    // two runs differ in nothing but their file names.
    auto with = [&](const std::string& stem) {
      std::vector<std::string> args = common;
      for (const std::string& a : std::vector<std::string>{"--trace", stem + ".txt", "--audio", stem + ".wav"}) {
        args.push_back(a);
      }
      return args;
    };
    const Ran linux_run = Linux(with("linux")), windows_run = Windows(with("windows"));
    EXPECT_EQ(windows_run.code, linux_run.code) << windows_run.err;
    EXPECT_EQ(windows_run.out, linux_run.out);
    const auto trace = ReadFile(dir_ / "linux.txt");
    // The size is checked first, since two empty traces would also compare equal.
    ASSERT_GT(trace.size(), 100000u);
    EXPECT_TRUE(ReadFile(dir_ / "windows.txt") == trace) << "the traces differ";
    EXPECT_TRUE(ReadFile(dir_ / "windows.wav") == ReadFile(dir_ / "linux.wav")) << "the WAV files differ";
  }
}

// Every answer of docs/golden.md, eight runs at a time (about 2.5 s; one
// after the other they take about 13 s).
TEST_F(Wine, HeadlessShowGivesTheGoldenTracesAndWavsOfEveryAnswer) {
  GoldenList list;
  ASSERT_EQ(ReadGoldenList(GoldenListPath(), list), "");
  struct Got {
    int code = -1;
    std::string err, trace, wav;
  };
  std::vector<Got> got(list.headless.size());
  RunInParallel(got.size(), 8, [&](size_t i) {
    const std::string run = "golden-" + std::to_string(i);
    fs::create_directory(dir_ / run);
    got[i].code = Spawn({"wine", WindowsProgram("kobrix").string(), "--headless", "--data", "data", "--keys",
                         list.headless[i].keys, "--trace", run + "/trace.txt", "--audio", run + "/audio.wav"},
                        dir_ / run / "out", dir_ / run / "err", WineEnvironment(), dir_.path());
    got[i].err = ReadText(dir_ / run / "err");
    got[i].trace = Sha256(dir_ / run / "trace.txt");
    got[i].wav = Sha256(dir_ / run / "audio.wav");
    fs::remove_all(dir_ / run);
  });
  for (size_t i = 0; i < got.size(); ++i) {
    const GoldenRun& row = list.headless[i];
    EXPECT_EQ(got[i].code, 0) << "kobrix.exe, answer " << row.answer << " (--keys " << row.keys << "): " << got[i].err;
    for (const std::string& mismatch : {GoldenMismatch(row, "trace of kobrix.exe", row.first, got[i].trace),
                                        GoldenMismatch(row, "WAV of kobrix.exe", row.second, got[i].wav)}) {
      EXPECT_TRUE(mismatch.empty()) << mismatch;
    }
  }
}

TEST_F(Wine, DataToolMakesTheSameNineFilesAndRoundTripsThem) {
  const fs::path tool = WindowsProgram("kobrix-data");
  ASSERT_EQ(RunProgram(tool, {"make", "made"}, dir_.path()).code, 0);
  ExpectSameFiles(dir_ / "data", dir_ / "made");

  const Ran check = RunProgram(tool, {"check", "made"}, dir_.path());
  EXPECT_EQ(check.code, 0) << check.out;
  // Both tools check the same folder under the same name, so their reports must match to the
  // letter.
  EXPECT_EQ(check.out, RunProgram(LinuxDataTool(), {"check", "made"}, dir_.path()).out);
  ASSERT_EQ(RunProgram(tool, {"extract", "made", "items"}, dir_.path()).code, 0);
  EXPECT_TRUE(fs::exists(dir_ / "items/manifest.json"));
  const Ran pack = RunProgram(tool, {"pack", "items", "packed"}, dir_.path());
  ASSERT_EQ(pack.code, 0) << pack.err;
  // The packed files are held against the first data set, so an error that extract and pack share
  // still shows.
  ExpectSameFiles(dir_ / "data", dir_ / "packed");
}

// Without a folder the set goes to %LOCALAPPDATA%\kobrix, where kobrix finds
// it from a folder without data; names outside ASCII work on both sides.
TEST_F(Wine, UserDataFolderAndNonAsciiPaths) {
  const Ran made = RunProgram(WindowsProgram("kobrix-data"), {"make"}, dir_.path());
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string said = "kobrix-data: the demo data set is in ";
  // rfind with position 0 tests whether the text starts with said.
  ASSERT_EQ(made.err.rfind(said, 0), 0u) << made.err;
  // The path runs from the end of said to the line's end. RunProgram has already removed the CR,
  // so the ends_with below can match.
  const std::string where = made.err.substr(said.size(), made.err.find('\n') - said.size());
  EXPECT_TRUE(where.ends_with("\\AppData\\Local\\kobrix")) << where;
  const fs::path user = LinuxPathOf(where);
  ASSERT_FALSE(user.empty()) << where;
  // The prefix is shared: the set goes again when the test ends.
  struct Removal {
    fs::path dir;
    // The destructor also runs when an ASSERT below returns early. A set left in the shared prefix
    // would be found by a later test that relies on there being no data.
    ~Removal() { fs::remove_all(dir); }
  } removal{user};
  ExpectSameFiles(dir_ / "data", user);

  const std::string name = "J\xc3\xb6rg \xe6\x97\xa5\xe6\x9c\xac";  // Jörg 日本
  fs::create_directories(dir_ / "empty");
  // No --data is given and the working directory is empty, so the data can come only from the user
  // folder.
  const Ran from_user = RunProgram(WindowsProgram("kobrix"), {"--headless", "--keys", "2,2,1", "--trace", name + ".txt"},
                                   dir_ / "empty");
  EXPECT_EQ(from_user.code, 0) << from_user.err;
  // The same files now go by the non-ASCII name; from here on dir_ / "data" no longer exists.
  fs::rename(dir_ / "data", dir_ / name);
  const Ran named = Windows({"--headless", "--data", name, "--keys", "2,2,1", "--trace", name + "/t.txt"});
  EXPECT_EQ(named.code, 0) << named.err;
  ASSERT_TRUE(fs::exists(dir_ / "empty" / (name + ".txt")));
  // One trace was made from the user folder and one from the renamed set, written to two places
  // under non-ASCII names; equal content shows that both runs read the same data.
  EXPECT_TRUE(ReadFile(dir_ / name / "t.txt") == ReadFile(dir_ / "empty" / (name + ".txt")));
}

// kobrix.exe hands --capture over to kobrix-capture.exe: the lossless video
// decodes to the Linux capture's frames and sound; the MP4 holds H.264 and AAC.
TEST_F(Wine, CaptureHasTheLinuxFramesAndSound) {
  if (!fs::exists(WindowsProgram("kobrix-capture"))) GTEST_SKIP() << "a Windows build without the capture";
  if (RunProgram("ffmpeg", {"-version"}, dir_.path()).code != 0) GTEST_SKIP() << "no ffmpeg";
  // --capture stands last so that with() can append the file name as its value.
  const std::vector<std::string> run = {"--data", "data", "--keys", "2,1,1", "--clock", "10:00:00",
                                        "--capture-size", "160x120", "--capture"};
  auto with = [&](const std::string& file) {
    std::vector<std::string> args = run;
    args.push_back(file);
    return args;
  };
  // Named outside ASCII, as --capture may be.
  const std::string windows_mkv = "Aufnahme \xc3\xbc.mkv";
  const Ran linux_run = Linux(with("linux.mkv")), windows_run = Windows(with(windows_mkv));
  ASSERT_EQ(linux_run.code, 0) << linux_run.err;
  EXPECT_EQ(windows_run.code, 0) << windows_run.err;
  // Stream by stream: the muxers may interleave the packets differently.
  for (const std::string stream : {"0:v", "0:a"}) {
    // framemd5 prints a checksum for each decoded frame, so the comparison is of pictures and
    // sound and not of the container's bytes.
    auto decoded = [&](const std::string& file) {
      return RunProgram("ffmpeg", {"-v", "error", "-i", file, "-map", stream, "-f", "framemd5", "-"}, dir_.path()).out;
    };
    const std::string frames = decoded("linux.mkv");
    // If ffmpeg failed on both files, two nearly empty outputs would match; this floor rules that
    // out.
    ASSERT_GT(frames.size(), 10000u) << stream;
    EXPECT_TRUE(decoded(windows_mkv) == frames) << stream << " decodes differently";
  }

  const Ran mp4 = Windows(with("windows.mp4"));
  EXPECT_EQ(mp4.code, 0) << mp4.err;
  const Ran streams = RunProgram(
      "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", "windows.mp4"}, dir_.path());
  // ffprobe prints one codec name a line. Cutting at "\nmov_text" leaves "h264\naac"; without that
  // subtitle stream the last newline would stay and the comparison fail, so the stream is required
  // too.
  EXPECT_EQ(streams.out.substr(0, streams.out.find("\nmov_text")), "h264\naac") << streams.out;
}

// Names as Windows takes them: a data file and one output in any case, a
// device in any folder and with any extension (NUL and the console are
// written in place where a stream will do); a name as long as the system takes
// has room for the temporary file, and one that a process that is gone left
// is removed.
TEST_F(Wine, NamesAsWindowsTakesThem) {
  fs::create_directory(dir_ / "sub");
  std::vector<std::vector<uint8_t>> data;
  for (const std::string& name : DataFiles()) data.push_back(ReadFile(dir_ / "data" / name));
  const std::string leftover = ".kobrix-0000099999-123456.part";
  WriteFile(dir_ / leftover, {'l', 'e', 'f', 't'});
  const struct {
    std::vector<std::string> args;
    int code;
    std::string says;  // the start of stderr
  } cases[] = {
      {{"--trace", "data/kobrix01.rvx"}, 2, "kobrix: --trace data/kobrix01.rvx is a file the run reads (the data "},
      {{"--chapters", "data/report.txt"}, 2, "kobrix: --chapters data/report.txt is a file the run reads (the data "},
      {{"--trace", "x.txt", "--audio", "X.TXT"}, 2, "kobrix: --trace x.txt and --audio X.TXT name the same file\n"},
      {{"--trace", "AUX.txt"}, 2, "kobrix: cannot write trace AUX.txt: AUX is a device on Windows, not a file\n"},
      {{"--chapters", "sub/com1.txt"}, 2, "kobrix: cannot write sub/com1.txt: COM1 is a device on Windows, not a "},
      {{"--trace", "NUL", "--audio", "nul.wav"}, 0, ""},
      {{"--trace", std::string(250, 'n')}, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--headless", "--data", "data", "--keys", "2,2,1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.front() + " " + c.args[1].substr(0, 20));
    const Ran r = Windows(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
  }
  EXPECT_TRUE(fs::exists(dir_ / std::string(250, 'n')));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"data", "sub", std::string(250, 'n')}));
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_TRUE(ReadFile(dir_ / "data" / DataFiles()[i]) == data[i]) << DataFiles()[i];
  }
}

// Each program's manifest asks for paths past 260 characters and UTF-8 as the
// code page (Wine reads both; it has no 260-character limit to lift, so the
// run in a deep folder shows that such paths go through kobrix's own calls).
TEST_F(Wine, ManifestsAskForLongPathsAndUtf8AndADeepFolderPlays) {
  for (const char* name : {"kobrix", "kobrix-data", "kobrix-capture"}) {
    const fs::path exe = WindowsProgram(name);
    if (!fs::exists(exe)) continue;
    const std::vector<uint8_t> bytes = ReadFile(exe);
    const std::string text(bytes.begin(), bytes.end());
    for (const std::string setting :
         {">true</longPathAware>", ">UTF-8</activeCodePage>", "<requestedExecutionLevel level=\"asInvoker\""}) {
      EXPECT_NE(text.find(setting), std::string::npos) << name << ".exe's manifest lacks " << setting;
    }
  }
  fs::path deep = "deep";
  while (fs::absolute(dir_ / deep).string().size() <= 300) deep /= std::string(60, 'd');
  const Ran made = RunProgram(WindowsProgram("kobrix-data"), {"make", deep.string()}, dir_.path());
  ASSERT_EQ(made.code, 0) << made.err;
  ExpectSameFiles(dir_ / "data", dir_ / deep);
  const std::vector<std::string> run = {"--headless", "--keys", "2,2,1", "--clock", "10:00:00", "--data"};
  auto with = [&](const std::string& data, const std::string& trace) {
    std::vector<std::string> args = run;
    args.push_back(data);
    args.push_back("--trace");
    args.push_back(trace);
    return args;
  };
  const Ran windows_run = Windows(with(deep.string(), (deep / "t.txt").string()));
  EXPECT_EQ(windows_run.code, 0) << windows_run.err;
  ASSERT_EQ(Linux(with("data", "linux.txt")).code, 0);
  const auto trace = ReadFile(dir_ / "linux.txt");
  ASSERT_GT(trace.size(), 100000u);
  EXPECT_TRUE(ReadFile(dir_ / deep / "t.txt") == trace) << "the traces differ";
}

TEST_F(Wine, FileFaultsGiveTheLinuxExitCodesAndNameThePath) {
  fs::copy(dir_ / "data", dir_ / "holed");
  fs::remove(dir_ / "holed/KOBRIX04.RVX");
  // A folder takes the file's place: the name exists but cannot be read as a data file.
  fs::create_directory(dir_ / "holed/KOBRIX04.RVX");
  fs::create_directory(dir_ / "a-folder");
  struct Case {
    std::vector<std::string> args;
    // The text that the Windows error output must contain. For no-folder/t.txt it is just the file
    // name, so either kind of path separator passes.
    std::string named;
  };
  const Case cases[] = {
      {{"--data", "nowhere"}, "nowhere"},
      {{"--data", "holed"}, "KOBRIX04.RVX"},
      {{"--data", "data", "--trace", "a-folder"}, "a-folder"},
      {{"--data", "data", "--trace", "no-folder/t.txt"}, "t.txt"},
      {{"--data", "data", "--audio", "a-folder"}, "a-folder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--keys", "2,2,1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string shown = c.args.back();
    SCOPED_TRACE(shown);
    const Ran linux_run = Linux(args), windows_run = Windows(args);
    // Without this, two runs that both wrongly succeed would count as equal.
    EXPECT_NE(linux_run.code, 0);
    EXPECT_EQ(windows_run.code, linux_run.code) << windows_run.err;
    EXPECT_NE(windows_run.err.find(c.named), std::string::npos) << windows_run.err;
  }
}

}  // namespace
}  // namespace kobrix::testing
