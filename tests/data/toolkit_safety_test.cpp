// kobrix-data never destroys an author's work: an edited layout, a script
// that pack cannot read, the source that is also the output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "assets/data_files.h"
#include "show/report_script.h"
#include "tests/data/toolkit_testing.h"
#include "tests/testing.h"
#include "tools/data/common/pcx.h"
#include "tools/data/common/png_io.h"
#include "tools/data/demo/data_set.h"
#include "tools/data/toolkit/extract.h"
#include "tools/data/toolkit/layout.h"

namespace kobrix::data {
namespace {

using namespace toolkit_fixture;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The demo set and its layout, made once per test program.
struct Demo {
  // dir has to stay the first member: members are initialised in the order they are declared, and
  // both paths below are built from it.
  TempDir dir;
  fs::path data = dir / "data";
  fs::path layout = dir / "layout";
};
// Built on the first call and shared by every later one, so a test may read the demo but must not
// change it. The checks inside are EXPECT because an ASSERT returns without a value, which a
// lambda returning the demo cannot do; a failed make or extract is therefore reported in the first
// test that calls this, and that test still goes on with whatever was written.
const Demo& TheDemo() {
  static const std::unique_ptr<Demo> demo = [] {
    auto d = std::make_unique<Demo>();
    std::string error;
    EXPECT_TRUE(MakeDataSet(d->data, error)) << error;
    const CommandRun extract = Command(Tool() + " extract " + Quote(d->data) + " " + Quote(d->layout));
    EXPECT_EQ(extract.code, 0) << extract.out;
    return d;
  }();
  return *demo;
}

// A layout of the author's own: hard links to the demo's, so that a file is
// edited by replacing it.
fs::path CopyLayout(const fs::path& to) {
  // Linking makes no copy of the data, but each file here is the demo's own file under a second
  // name. Writing into one in place would change TheDemo() for the tests that follow. Hard links
  // also need both folders on one filesystem.
  fs::copy(TheDemo().layout, to, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  return to;
}
void Replace(const fs::path& file, const std::string& text) {
  // Removing drops only this name; the demo's file keeps its content under its own name. WriteFile
  // then creates a new file instead of writing into the shared one.
  fs::remove(file);
  WriteFile(file, Bytes(text));
}

// --- 1. the author's work ------------------------------------------------------

TEST(ToolkitSafety, ExtractOverALayoutIsRefusedWithoutForce) {
  const Demo& demo = TheDemo();
  TempDir work;
  const fs::path out = CopyLayout(work / "party");
  const std::string module = layout::ModulePath(layout::kModules[3]);
  Replace(out / layout::kReportPath, "my own script\n");
  Replace(out / module, "my own module");

  const CommandRun again = Command(Tool() + " extract " + Quote(demo.data) + " " + Quote(out));
  EXPECT_EQ(again.code, 1);
  // The whole output is compared, so the refusal has to be this one line and nothing else.
  // report.txt is the name it gives, although the edited module is in the folder too.
  EXPECT_EQ(again.out, "kobrix-data: " + out.string() +
                           " already holds an extracted layout (report.txt); extract --force replaces it\n");
  EXPECT_EQ(ReadFile(out / layout::kReportPath), Bytes("my own script\n"));
  EXPECT_EQ(ReadFile(out / module), Bytes("my own module"));

  // Any one name of the layout is enough, a link too; files of other names are not a layout.
  for (const char* held : {"index.html", "manifest.json", "music", "640x480"}) {
    // Each name gets a folder of its own, so that it is the one layout name extract can find
    // there.
    const fs::path dir = work / "held" / held;
    fs::create_directories(dir);
    WriteFile(dir / "notes.txt", Bytes("mine"));
    // The target does not exist, so a check that follows links would take the name for free.
    // Extract has to look at the link itself to refuse here.
    fs::create_symlink("/nowhere", dir / held);
    const CommandRun r = Command(Tool() + " extract " + Quote(demo.data) + " " + Quote(dir));
    EXPECT_EQ(r.code, 1) << held;
    EXPECT_NE(r.out.find(std::string(held) + "); extract --force"), std::string::npos) << r.out;
    // symlink_status does not follow links either, so not_found means that the name is not there
    // in any form: extract refused before it made its first folders.
    EXPECT_EQ(fs::symlink_status(dir / layout::kPictures).type(), fs::file_type::not_found) << held;
  }
  const fs::path own = work / "own";
  fs::create_directories(own);
  WriteFile(own / "notes.txt", Bytes("mine"));
  // No --force is needed here: a folder that holds only files of other names is accepted, and
  // those files stay as they are.
  EXPECT_EQ(Command(Tool() + " extract " + Quote(demo.data) + " " + Quote(own)).code, 0);
  EXPECT_EQ(ReadFile(own / "notes.txt"), Bytes("mine"));

  const CommandRun forced = Command(Tool() + " extract --force " + Quote(demo.data) + " " + Quote(out));
  EXPECT_EQ(forced.code, 0) << forced.out;
  EXPECT_EQ(ReadFile(out / layout::kReportPath), ReadFile(demo.layout / layout::kReportPath));
  // A module is extracted byte for byte, so the forced run must bring back exactly the content of
  // its data file in place of "my own module".
  EXPECT_EQ(ReadFile(out / module), ReadFile(demo.data / DataFileName(layout::kModules[3].file)));
  // Giving --force twice is a mistake in the command line, which ends with 2; a refusal to do the
  // work, as above, ends with 1.
  EXPECT_EQ(Command(Tool() + " extract --force --force " + Quote(demo.data) + " " + Quote(out)).code, 2);
}

// A report.txt that is there but no file pack can read is refused, and the
// set in OUT keeps its script; only a missing one means the built-in script.
TEST(ToolkitSafety, PackRefusesAReportThatIsNoFile) {
  TempDir work;
  const fs::path out = work / "set";
  fs::create_directories(out);
  const struct {
    const char* what;
    // Returns nothing so that a case can use ASSERT inside. Such a failure leaves only the lambda,
    // not the test, which then goes on to pack and fails on the message.
    std::function<void(const fs::path&)> make;
    std::string says;
  } cases[] = {
      {"a dangling link", [](const fs::path& f) { fs::create_symlink("gone.txt", f); },
       "report.txt: a link to gone.txt, which does not exist: restore that file, or remove the link for the built-in "
       "script"},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
       "report.txt: not a regular file: the report's script is a text file (remove it for the built-in script)"},
      {"a directory", [](const fs::path& f) { fs::create_directory(f); },
       "report.txt: a directory, not a file: the report's script is a text file (remove it for the built-in script)"},
      {"a device", [](const fs::path& f) { fs::create_symlink("/dev/null", f); },
       "report.txt: not a regular file: the report's script is a text file (remove it for the built-in script)"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path src = CopyLayout(work / ("src-" + std::to_string(k++)));
    // The name has to be free first: a link, a FIFO or a folder cannot be created where a file
    // already stands.
    fs::remove(src / layout::kReportPath);
    c.make(src / layout::kReportPath);
    // OUT is shared by all the cases, so its script is written anew each time and a loss is
    // reported under the case that caused it.
    WriteFile(out / kReportScriptFile, Bytes("the set's own script"));
    // Pack has to look at the kind of file before it reads. An ordinary open of a FIFO waits for a
    // writer that never comes, and /dev/null reads as an empty text instead of failing.
    const CommandRun pack = Command(Tool() + " pack " + Quote(src) + " " + Quote(out));
    EXPECT_EQ(pack.code, 1);
    EXPECT_EQ(pack.out, "kobrix-data: " + c.says + "\nkobrix-data: nothing written\n");
    EXPECT_EQ(ReadFile(out / kReportScriptFile), Bytes("the set's own script"));
    EXPECT_FALSE(fs::exists(out / DataFileName(9)));
  }
  const fs::path missing = CopyLayout(work / "missing");
  fs::remove(missing / layout::kReportPath);
  const CommandRun pack = Command(Tool() + " pack " + Quote(missing) + " " + Quote(out));
  EXPECT_EQ(pack.code, 0) << pack.out;
  // OUT still held the script that the last case wrote, so its absence shows that pack removed it.
  // Left in place, it would be played instead of the built-in script.
  EXPECT_FALSE(fs::exists(out / kReportScriptFile));
}

// Where names ignore case, OUT's REPORT.TXT can be SRC's report.txt itself (or
// DIR's REPORT.TXT the layout's report.txt): the same file under a second name
// here, which must survive.
TEST(ToolkitSafety, TheSourceThatIsAlsoTheOutputKeepsItsScript) {
  const Demo& demo = TheDemo();
  TempDir work;
  const fs::path party = CopyLayout(work / "party");
  // One file under two names gives the case-blind situation on a filesystem that does tell the
  // names apart.
  fs::create_hard_link(party / layout::kReportPath, party / kReportScriptFile);
  const CommandRun pack = Command(Tool() + " pack " + Quote(party) + " " + Quote(party));
  EXPECT_EQ(pack.code, 0) << pack.out;
  EXPECT_EQ(ReadFile(party / layout::kReportPath), ReadFile(demo.layout / layout::kReportPath));
  // This layout has the built-in script, for which pack otherwise takes REPORT.TXT out of OUT.
  // Here that would remove the source as well, so both names must remain and still be one file.
  EXPECT_TRUE(fs::equivalent(party / layout::kReportPath, party / kReportScriptFile));
  EXPECT_TRUE(ReadFile(party / DataFileName(9)) == ReadFile(demo.data / DataFileName(9)));

  // extract DIR DIR of a set whose REPORT.TXT is too large to copy.
  const fs::path set = work / "set";
  fs::create_directories(set);
  for (int n = 1; n <= kDataFileCount; ++n) fs::create_hard_link(demo.data / DataFileName(n), set / DataFileName(n));
  // One byte over the limit, 1048577 bytes, so the script is refused for its size before its text
  // matters.
  WriteFile(set / kReportScriptFile, std::vector<uint8_t>(static_cast<size_t>(kMaxScriptBytes) + 1, 'x'));
  fs::create_hard_link(set / kReportScriptFile, set / layout::kReportPath);
  // --force is needed because the folder already holds report.txt, a name of the layout.
  const CommandRun extract = Command(Tool() + " extract --force " + Quote(set) + " " + Quote(set));
  EXPECT_EQ(extract.code, 1);
  EXPECT_NE(extract.out.find("report.txt: REPORT.TXT, which the show refuses"), std::string::npos) << extract.out;
  // Extract clears from OUT what the set cannot give, and a refused script is such an item. The
  // unchanged size and the link checked below show that the source was neither removed nor cut
  // short by that clearing.
  EXPECT_EQ(fs::file_size(set / kReportScriptFile), static_cast<uintmax_t>(kMaxScriptBytes) + 1);
  EXPECT_TRUE(fs::equivalent(set / layout::kReportPath, set / kReportScriptFile));
}

// --- 2. files written as the programs write them --------------------------------

std::map<std::string, ino_t> Inodes(const fs::path& dir) {
  std::map<std::string, ino_t> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    // lstat gives the number of a link itself, not of its target. 0 stands for an entry that could
    // not be examined.
    out[e.path().filename().string()] = lstat(e.path().c_str(), &st) == 0 ? st.st_ino : 0;
  }
  return out;
}

// Counts through all subfolders; each comparison adds 1 or 0.
size_t PartFiles(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.path().extension() == ".part";
  return n;
}

TEST(ToolkitSafety, MakeWritesThroughTemporaryFilesOfItsOwn) {
  const Demo& demo = TheDemo();
  TempDir work;
  // A link planted where make used to write its part file.
  const fs::path dir = work / "set";
  fs::create_directories(dir);
  WriteFile(work / "victim", Bytes("keep"));
  fs::create_symlink(work / "victim", dir / (DataFileName(1) + ".part"));
  const CommandRun make = Command(Tool() + " make " + Quote(dir));
  EXPECT_EQ(make.code, 0) << make.out;
  EXPECT_EQ(ReadFile(work / "victim"), Bytes("keep"));
  // Had make written through the planted link and then renamed it, the data file would now be that
  // link. symlink_status would show this, where a check that follows links would see a regular
  // file.
  EXPECT_EQ(fs::symlink_status(dir / DataFileName(1)).type(), fs::file_type::regular);
  for (int n = 1; n <= kDataFileCount; ++n) {
    EXPECT_TRUE(ReadFile(dir / DataFileName(n)) == ReadFile(demo.data / DataFileName(n))) << n;
  }

  // Four at once into one folder: each writes its own temporary files.
  const fs::path shared = work / "shared";
  std::string four;
  for (int i = 0; i < 4; ++i) {
    const std::string run = std::to_string(i);
    // Each run is a background subshell with files of its own for its output and exit code, so the
    // four do not mix and each can be judged afterwards.
    four += "(";
    four += Tool() + " make --force " + Quote(shared) + " >" + Quote(work / ("out-" + run)) + " 2>&1; echo $? >" +
            Quote(work / ("code-" + run)) + ") & ";
  }
  // A wait without operands returns 0 however the jobs ended, so this shows only that the shell
  // got through. The runs' own results are read from the code files below.
  ASSERT_EQ(Command(four + "wait").code, 0);
  for (int i = 0; i < 4; ++i) {
    const std::string run = std::to_string(i);
    const std::vector<uint8_t> said = ReadFile(work / ("out-" + run));
    EXPECT_EQ(ReadFile(work / ("code-" + run)), Bytes("0\n")) << std::string(said.begin(), said.end());
  }
  EXPECT_EQ(Inodes(shared).size(), static_cast<size_t>(kDataFileCount));  // no part file left
  const CommandRun check = Command(Tool() + " check " + Quote(shared));
  EXPECT_EQ(check.code, 0) << check.out;
}

// A disk that fills (a file-size limit: KOBRIX01.RVX fits under it,
// KOBRIX02.RVX not) leaves make's set as it was, and says why.
TEST(ToolkitSafety, MakeOnAFullDiskReplacesEveryFileOrNone) {
  TempDir work;
  const fs::path dir = work / "set";
  ASSERT_EQ(Command(Tool() + " make --report " + Quote(TheDemo().layout / layout::kReportPath) + " " + Quote(dir)).code,
            0);
  const std::map<std::string, ino_t> before = Inodes(dir);
  // The nine data files and REPORT.TXT. Without --report there would be no script in the set, and
  // the last check could not show that it is kept.
  ASSERT_EQ(before.size(), static_cast<size_t>(kDataFileCount) + 1);
  // With the signal ignored, which the tool inherits, a write past the limit fails with an error
  // instead of ending the process. POSIX counts ulimit -f in blocks of 512 bytes, so 6000 is
  // 3,072,000 bytes.
  const CommandRun make = Command("trap '' XFSZ; ulimit -f 6000; " + Tool() + " make --force " + Quote(dir));
  EXPECT_EQ(make.code, 1);
  EXPECT_EQ(make.out, "kobrix-data: " + (dir / DataFileName(2)).string() +
                          ": cannot be written: File too large; nothing written: the files in " + dir.string() +
                          " are as they were\n");
  // KOBRIX01.RVX could be written in full, yet it keeps its inode too. So every new file has to be
  // complete before the first old one is replaced, and REPORT.TXT may be removed only after that.
  EXPECT_EQ(Inodes(dir), before);  // REPORT.TXT too, though the set made again has none
}

TEST(ToolkitSafety, ExtractWritesEachFileWholeOrNotAtAllAndSaysWhy) {
  const Demo& demo = TheDemo();
  TempDir work;
  const fs::path out = work / "out";
  // Folders stand where photo 0 and the index page belong, so writing those two files fails
  // whatever the user's rights are. Both are names of a layout, hence the --force below.
  fs::create_directories(out / layout::PhotoPath(0));
  fs::create_directories(out / "index.html");
  // The largest picture, the animated PNG of animation 9, is over this limit.
  const CommandRun extract =
      Command("trap '' XFSZ; ulimit -f 150; " + Tool() + " extract --force " + Quote(demo.data) + " " + Quote(out));
  // Here 150 blocks are 76,800 bytes. One failed file does not stop the others: the run goes on,
  // names each failure on a line of its own and ends with 1.
  EXPECT_EQ(extract.code, 1);
  for (const std::string& said : {layout::PhotoPath(0) + ": cannot be written: Is a directory",
                                  layout::AnimationPath(9) + ": cannot be written: File too large",
                                  std::string("index.html: cannot be written: Is a directory")}) {
    EXPECT_NE(extract.out.find("kobrix-data: " + said + "\n"), std::string::npos) << said << " in:\n" << extract.out;
  }
  // The picture that hit the limit is absent rather than cut short, and the one before it is
  // there, so the failure stays with its own file.
  EXPECT_FALSE(fs::exists(out / layout::AnimationPath(9)));
  EXPECT_TRUE(fs::exists(out / layout::AnimationPath(8)));
  EXPECT_EQ(PartFiles(out), 0u);
}

// --- 3. a command-line tool ------------------------------------------------------

TEST(ToolkitCommandLine, AnswersItsVersionAndNamesWhatIsWrongWithACommandLine) {
  const CommandRun version = Command(Tool() + " --version");
  EXPECT_EQ(version.code, 0);
  const CommandRun kobrix = Command(Quote(kobrix::testing::KobrixBinary()) + " --version");
  // rfind at position 0 tests for a prefix. It is an ASSERT because substr(7) below drops the
  // seven characters of "kobrix " and would throw on a shorter text.
  ASSERT_EQ(kobrix.out.rfind("kobrix ", 0), 0u) << kobrix.out;
  EXPECT_EQ(version.out, "kobrix-data " + kobrix.out.substr(7));

  // The arguments as typed, and the message expected after "kobrix-data: ". An option takes the
  // next word as its value: in "extract --mood 2 a" the 2 belongs to --mood, a is DIR, and only
  // OUT is missing. Paths such as a and b need not exist, since these mistakes are reported before
  // any of them matters.
  const std::pair<std::string, std::string> cases[] = {
      {"frobnicate dir",
       "unknown command 'frobnicate': the commands are make, check, info, extract, pack and preview (kobrix-data "
       "--help)"},
      {"--verbose",
       "unknown option '--verbose': the commands are make, check, info, extract, pack and preview (kobrix-data "
       "--help)"},
      {"make --frc a", "make: unknown option '--frc' (kobrix-data --help lists them)"},
      {"make --force=yes a", "make: --force takes no value"},
      {"make --report", "make: --report needs a FILE"},
      {"make a b c", "make: DIR at most, not also 'b' and 'c'"},
      {"check a b", "check: DIR at most, not also 'b'"},
      {"info a b", "info: DIR at most, not also 'b'"},
      {"extract", "extract: missing DIR and OUT"},
      {"extract --mood 2 a", "extract: missing OUT"},
      {"extract --speed", "extract: --speed needs 1, 2 or 3"},
      {"extract --speed=4 a b", "--speed takes 1, 2 or 3, not '4'"},
      {"pack a", "pack: missing OUT"},
      {"pack a b c", "pack: SRC and OUT only, not also 'c'"},
      {"pack --force a b", "pack: unknown option '--force' (kobrix-data --help lists them)"},
  };
  for (const auto& [args, says] : cases) {
    const CommandRun r = Command(Tool() + " " + args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.out, "kobrix-data: " + says + "\n") << args;
  }
  // Help after a command is the help.
  const CommandRun help = Command(Tool() + " pack --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, Command(Tool() + " --help").out);
  EXPECT_NE(help.out.find("--version"), std::string::npos);

  TempDir work;
  const CommandRun info = Command(Tool() + " info " + Quote(work / "none"));
  // The command line is well formed here and only the folder is missing, so the code is 1, not 2.
  EXPECT_EQ(info.code, 1);
  EXPECT_EQ(info.out, "kobrix-data: " + (work / "none").string() + ": no such directory\n");
}

TEST(ToolkitCommandLine, MakeExtractAndPackEndWithWhatTheyWrote) {
  const Demo& demo = TheDemo();
  TempDir work;
  const fs::path script = work / "party.txt", set = work / "set";
  std::string edited(BuiltInReportText());
  const std::string from = "FRIDAY NOON. FIVE OF US, FOUR\n";
  // Must stop the test when the line is gone from the built-in script: replace would throw on
  // npos.
  ASSERT_NE(edited.find(from), std::string::npos);
  edited.replace(edited.find(from), from.size(), "SATURDAY NOON. SIX OF US AND\n");
  WriteFile(script, Bytes(edited));
  const CommandRun make = Command(Tool() + " make --report=" + Quote(script) + " " + Quote(set));
  EXPECT_EQ(make.code, 0);
  EXPECT_EQ(make.out,
            "kobrix-data: the demo data set is in " + set.string() + ", its REPORT.TXT from " + script.string() + "\n");
  EXPECT_EQ(ReadFile(set / kReportScriptFile), ReadFile(script));

  const fs::path out = work / "party";
  const CommandRun extract = Command(Tool() + " extract --mood=3 " + Quote(set) + " " + Quote(out));
  EXPECT_EQ(extract.code, 0);
  size_t files = 0;
  // Folders are not counted: the number in extract's closing line is that of regular files.
  for (const auto& e : fs::recursive_directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(extract.out, "kobrix-data: " + std::to_string(files) + " files in " + out.string() + "; open " +
                             (out / "index.html").string() + " to look at them\n");

  const CommandRun pack = Command(Tool() + " pack " + Quote(out) + " " + Quote(work / "packed"));
  EXPECT_EQ(pack.code, 0);
  EXPECT_EQ(pack.out, "kobrix-data: the data set is in " + (work / "packed").string() + ", with its own REPORT.TXT\n");
  // report.txt is there again but with the built-in text, and pack tells by the content: it
  // reports the built-in script, not a script of the set's own.
  Replace(out / layout::kReportPath, std::string(BuiltInReportText()));
  const CommandRun builtin = Command(Tool() + " pack " + Quote(out) + " " + Quote(work / "packed"));
  EXPECT_EQ(builtin.out,
            "kobrix-data: the data set is in " + (work / "packed").string() + ", playing the built-in script\n");

  // A damaged set: what was written, without the rest.
  const fs::path damaged = work / "damaged";
  fs::create_directories(damaged);
  for (int n = 1; n <= kDataFileCount; ++n) {
    // KOBRIX03.RVX is left out, and the rest of the set is linked to the demo's files.
    if (n != 3) fs::create_hard_link(demo.data / DataFileName(n), damaged / DataFileName(n));
  }
  const CommandRun part = Command(Tool() + " extract " + Quote(damaged) + " " + Quote(work / "part"));
  EXPECT_EQ(part.code, 1);
  EXPECT_NE(part.out.find("kobrix-data: KOBRIX03.RVX: missing\nkobrix-data: "), std::string::npos) << part.out;
  EXPECT_NE(part.out.find(" files in " + (work / "part").string() + " (without the items named above); open "),
            std::string::npos)
      << part.out;
}

// --- 4. what the fuzz targets call -------------------------------------------------

// Extract into an output of the caller's own (the fuzz target's, in memory)
// hands over every file that it writes into OUT, and touches no disk.
TEST(ToolkitInMemory, ExtractHandsOverEveryFileItWritesToDisk) {
  const Demo& demo = TheDemo();
  // Keeps in memory what Extract would write. Each method returns "", which Extract takes as
  // success; the check below that problems is empty relies on it.
  struct Recorded : ExtractOutput {
    std::map<std::string, std::vector<uint8_t>> files;
    std::set<std::string> directories;
    std::string Directory(const std::string& rel) override {
      directories.insert(rel);
      return "";
    }
    std::string File(const std::string& rel, std::span<const uint8_t> bytes) override {
      // The span only refers to the caller's bytes, so they are copied to outlast the call.
      files[rel].assign(bytes.begin(), bytes.end());
      return "";
    }
    std::string Picture(const std::string& rel, int width, int height, std::span<const uint8_t> pixels,
                        const Rgb8Palette& palette, int transparent) override {
      // Pictures arrive as pixels and a palette, not as a file. Encoding them here gives PNG bytes
      // that can be compared with those the tool wrote to disk.
      EXPECT_TRUE(EncodeIndexedPng(width, height, pixels, palette, transparent, files[rel])) << rel;
      return "";
    }
    std::string Animation(const std::string& rel, int width, int height,
                          const std::vector<std::vector<uint8_t>>& frames, const Rgb8Palette& palette,
                          uint16_t delay_num, uint16_t delay_den) override {
      EXPECT_TRUE(EncodeAnimatedPng(width, height, frames, palette, delay_num, delay_den, files[rel])) << rel;
      return "";
    }
  } recorded;
  TempDir work;
  ExtractOptions options;
  options.output = &recorded;
  std::vector<std::string> problems;
  size_t written = 0;
  EXPECT_TRUE(Extract(demo.data, work / "out", options, problems, &written));
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_FALSE(fs::exists(work / "out"));

  std::set<std::string> on_disk;
  // Relative paths with forward slashes, the form in which Extract names its files, so the two
  // sets can be compared directly.
  for (const auto& e : fs::recursive_directory_iterator(demo.layout)) {
    if (e.is_regular_file()) on_disk.insert(e.path().lexically_relative(demo.layout).generic_string());
  }
  std::set<std::string> handed;
  for (const auto& [rel, bytes] : recorded.files) handed.insert(rel);
  EXPECT_EQ(handed, on_disk);
  EXPECT_EQ(written, on_disk.size());
  EXPECT_TRUE(recorded.directories.count(layout::kPhotos));
  EXPECT_TRUE(recorded.directories.count("animations/animation-37"));
  for (const auto& [rel, bytes] : recorded.files) {
    if (rel == "index.html" || rel == "manifest.json") continue;  // they name the directory
    EXPECT_TRUE(bytes == ReadFile(demo.layout / rel)) << rel;
  }
}

// The PCX coder takes pictures of any size (the fuzz target's are small):
// runs end at 63 pixels and at the rows' ends, the header gives the size.
TEST(ToolkitInMemory, PcxCodesAPictureOfAnySizeAndDecodesIt) {
  for (const auto& [w, h] : {std::pair{1, 1}, {300, 7}, {64, 64}, {17, 200}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    IndexedPicture picture{w, h, {}, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    // The value changes every 70 pixels through 0, 100 and 200: pixel 150 gives 150 / 70 = 2, so
    // 200. A stretch of 70 is longer than the 63 a run can hold, and it crosses row ends. 200 is
    // above 191, where PCX needs a count byte even for a single pixel.
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i / 70 % 3 * 100);
    for (int c = 0; c < 768; ++c) picture.palette[static_cast<size_t>(c)] = static_cast<uint8_t>(c % 64);
    const size_t least = MinimalPcxCodingBytes(picture) + kPcxHeaderBytes + kPcxTrailerBytes;
    // The encoder must hit the requested size exactly: the smallest possible coding, then 1 and 40
    // bytes more, which it has to fill without changing the picture. Even the 1x1 picture has to
    // stretch that far.
    for (const size_t size : {least, least + 1, least + 40}) {
      std::vector<uint8_t> file;
      std::string why;
      ASSERT_TRUE(EncodePcx(picture, size, file, why)) << why;
      ASSERT_EQ(file.size(), size);
      // PCX stores the last column and row, low byte first, not the width and height. A width of
      // 300 gives 299, bytes 43 and 1, so the second byte is tested too.
      EXPECT_EQ(file[8] | (file[9] << 8), w - 1);
      EXPECT_EQ(file[10] | (file[11] << 8), h - 1);
      std::vector<uint8_t> pixels;
      std::array<uint8_t, 768> palette{};
      EXPECT_EQ(DecodePcx(file, pixels, palette, w, h), "");
      EXPECT_TRUE(pixels == picture.pixels);
      EXPECT_TRUE(palette == picture.palette);
    }
  }
}

}  // namespace
}  // namespace kobrix::data
