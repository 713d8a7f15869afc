// kobrix-data: makes the demo data set, checks a data directory, opens a data
// set up as ordinary files and packs such files into a data set again.
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assets/dos_file.h"
#include "display/path_text.h"
#include "host/cli/data_directory.h"
#include "host/cli/values.h"
#include "host/picture/png.h"
#include "host/platform/system.h"
#include "tools/data/check/check.h"
#include "tools/data/common/file_io.h"
#include "tools/data/demo/data_set.h"
#include "tools/data/demo/records.h"
#include "tools/data/toolkit/extract.h"
#include "tools/data/toolkit/info.h"
#include "tools/data/toolkit/pack.h"
#include "tools/data/toolkit/scene_frames.h"

namespace {

// Runs one kobrix-data command per process. main does the platform set-up, then RunCommand picks
// the command's function by the first argument. Those functions share one path: ParseArguments
// sorts options from paths, a help request returns kHelp, PathCount judges the number of paths,
// and kobrix::data does the work. What they return is the exit code: 0 for success, 2 for a fault
// in the call, 1 when the work fails or the data is refused. kHelp is the exception, which main
// turns into the help text and 0.
constexpr const char* kUsage =
    "usage: kobrix-data make [--force] [--report FILE] [DIR] | check [DIR] | info [DIR] | "
    "extract [--force] [--speed N] [--mood N] [--wav] DIR OUT | pack SRC OUT | preview DIR SCENE OUT.png | --help | "
    "--version\n";

// Shown when the first argument is no command, so it has to name the same commands that RunCommand
// compares against.
constexpr const char* kCommands = "make, check, info, extract, pack and preview";
// What a command returns for COMMAND --help.
constexpr int kHelp = -1;

std::string HelpText() {
  std::string text =
      "usage: kobrix-data make [--force] [--report FILE] [DIR] | check [DIR] | info [DIR] | "
      "extract [--force] [--speed N] [--mood N] [--wav] DIR OUT | pack SRC OUT | preview DIR SCENE OUT.png | "
      "--version\n"
      "\n"
      "  make [--force] [--report FILE] [DIR]\n"
      "              writes the demo data set, KOBRIX01.RVX .. KOBRIX09.RVX, into DIR\n"
      "              (created if needed); the same bytes on every run. Without DIR:\n"
      "              into USERDIR, where kobrix\n"
      "              finds it when the current directory has no data files. A\n"
      "              directory that holds data files already is replaced only with --force\n"
      "    --report FILE  the set's report script, checked and written as REPORT.TXT\n"
      "                   (docs/authoring.md); without it the set plays the built-in one\n"
      "  check [DIR] examines the data files in DIR, ours or your own: one line per\n"
      "              file, OK or the problem; exit code 0 when the show can play them\n"
      "              (a module it cannot play is a warning: that part is silent)\n"
      "  info [DIR]  what each data file in DIR holds, the modules' titles and lengths,\n"
      "              and whether the show can play the set; exit code as check.\n"
      "              Without DIR, check and info look where kobrix looks: the current\n"
      "              directory if it holds data files, else the one make writes to\n"
      "  extract [--force] [--wav] DIR OUT\n"
      "              writes every picture, photo, animation, 640x480 picture and module\n"
      "              of the set in DIR into OUT as PNG, PCX and MOD files, each scene\n"
      "              of the report as the show shows it, with\n"
      "              index.html to look at them and manifest.json; exit code 1 when\n"
      "              some item cannot be read (the others are still written). An OUT\n"
      "              that holds a layout already is replaced only with --force\n"
      "    --speed 1|2|3  speed class whose pace the animated PNGs take (default 2)\n"
      "    --mood 1|2|3   mood, which sets that pace with the speed class (default 1)\n"
      "    --wav          each module also as a WAV file, once through as kobrix plays\n"
      "                   it, for index.html to play\n"
      "  pack SRC OUT\n"
      "              writes the nine data files into OUT from SRC, a directory laid out\n"
      "              as extract writes it (see docs/data-formats.md); nothing is written\n"
      "              when a file is missing or wrong, and each problem is named; a\n"
      "              report.txt that differs from the built-in script becomes REPORT.TXT\n"
      "  preview DIR SCENE OUT.png\n"
      "              draws scene SCENE (from 1) of the report as the show shows it, the\n"
      "              first frame of its caption, into OUT.png: the frame that\n"
      "              kobrix --headless --keys 2,2,1 --dump-frames writes. DIR is a data\n"
      "              set or a directory laid out as extract writes it (packed first,\n"
      "              as pack would, so an edit to its report.txt is seen at once)\n"
      "  --help      this text (also after a command)\n"
      "  --version   the version\n"
      "An option's value may also follow an equals sign (--report=FILE). make, extract,\n"
      "pack and preview end with a line saying what they wrote.\n";
  // USERDIR is a placeholder, and 7 is its length. It has to stay in the text above, and ahead of
  // other uses of the word: only the first is replaced, and if there were none, replace would
  // throw.
  text.replace(text.find("USERDIR"), 7, kobrix::platform::UserDataDirText());
  return text;
}

// A command's arguments: its options, with the value of those that take one
// (--name VALUE or --name=VALUE), and its paths in order ("--" ends the options).
struct Arguments {
  // Keys keep their dashes, as in "--force". A flag is stored with an empty value, so ask has()
  // whether an option was given; the value cannot tell.
  std::map<std::string, std::string> options;
  std::vector<std::string> paths;
  // Set by --help or -h. The commands look at it before they count paths, so "extract --help"
  // works without DIR and OUT.
  bool help = false;
  bool has(const char* name) const { return options.count(name) > 0; }
};

// One option that a command accepts. The value text doubles as the wording of the error: "a FILE"
// gives "--report needs a FILE".
struct OptionSpec {
  const char* name;
  const char* value;  // what its value is, or nullptr for a flag
};

// 0, or the exit code 2 after one line naming the problem.
int ParseArguments(const std::string& command, int argc, char** argv, std::initializer_list<OptionSpec> specs,
                   Arguments& args) {
  // Once "--" is seen, everything after it is a path, so a directory whose name starts with a dash
  // can still be given.
  bool options_end = false;
  // Index 0 is the program and 1 the command, so the command's own arguments start at 2.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // An empty argument or a lone "-" is a path as well. The size test also comes before a[0] is
    // looked at.
    if (options_end || a.size() < 2 || a[0] != '-') {
      args.paths.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      args.help = true;
      continue;
    }
    const size_t eq = a.find('=');
    // Without an equals sign eq is npos and the name is the whole argument; "--report=my.txt"
    // gives "--report".
    const std::string name = a.substr(0, eq);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& o : specs) {
      if (name == o.name) spec = &o;
    }
    if (!spec) {
      std::fprintf(stderr, "kobrix-data: %s: unknown option %s (kobrix-data --help lists them)\n", command.c_str(),
                   kobrix::QuotedValue(name).c_str());
      return 2;
    }
    // A second value would silently win over the first, as in kobrix's options.
    if (args.options.count(name)) {
      std::fprintf(stderr, "kobrix-data: option '%s' given twice\n", name.c_str());
      return 2;
    }
    if (!spec->value) {
      // A flag refuses even an empty value, so "--force=" is an error like "--force=1".
      if (eq != std::string::npos) {
        std::fprintf(stderr, "kobrix-data: %s: %s takes no value\n", command.c_str(), name.c_str());
        return 2;
      }
      args.options[name] = "";
    } else if (eq != std::string::npos) {
      // Only the first equals sign divides: "--report=a=b" gives the value "a=b", and "--report="
      // an empty one.
      args.options[name] = a.substr(eq + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as the value whatever it looks like, a leading dash included,
      // and the increment keeps the loop from reading it again as an option or path.
      args.options[name] = argv[++i];
    } else {
      std::fprintf(stderr, "kobrix-data: %s: %s needs %s\n", command.c_str(), name.c_str(), spec->value);
      return 2;
    }
  }
  return 0;
}

// Joins words as prose: one word stays alone, two give "DIR and OUT", three give "DIR, SCENE and
// OUT.png". An empty list gives an empty text.
std::string Listed(const std::vector<std::string>& words) {
  std::string text;
  for (size_t k = 0; k < words.size(); ++k) text += (k == 0 ? "" : k + 1 == words.size() ? " and " : ", ") + words[k];
  return text;
}

// 0 when the command has from `needed` paths up to one for each name, else
// 2 after one line naming what is missing or too much.
int PathCount(const std::string& command, const std::vector<std::string>& paths, const std::vector<std::string>& names,
              size_t needed) {
  if (paths.size() < needed) {
    // The names from the first one not given up to `needed`: extract with a single path reports
    // OUT, preview with none reports all three.
    const std::vector<std::string> missing(names.begin() + static_cast<std::ptrdiff_t>(paths.size()),
                                           names.begin() + static_cast<std::ptrdiff_t>(needed));
    std::fprintf(stderr, "kobrix-data: %s: missing %s\n", command.c_str(), Listed(missing).c_str());
    return 2;
  }
  // Paths beyond the last name are listed in quoted form. The wording depends on `needed`: "only"
  // where paths are required, "at most" where DIR may be left out.
  if (paths.size() > names.size()) {
    std::vector<std::string> more;
    for (size_t k = names.size(); k < paths.size(); ++k) more.push_back(kobrix::QuotedValue(paths[k]));
    std::fprintf(stderr, "kobrix-data: %s: %s %s, not also %s\n", command.c_str(), Listed(names).c_str(),
                 needed ? "only" : "at most", Listed(more).c_str());
    return 2;
  }
  return 0;
}

// make [--force] [DIR]: a directory that holds data files already is
// replaced only when asked, so a user's own set is not lost by a slip.
int Make(int argc, char** argv) {
  Arguments args;
  // A fault in the options wins over --help: the code 2 is returned before args.help is looked at.
  if (int code = ParseArguments("make", argc, argv, {{"--force", nullptr}, {"--report", "a FILE"}}, args)) return code;
  if (args.help) return kHelp;
  if (int code = PathCount("make", args.paths, {"DIR"}, 0)) return code;
  const bool force = args.has("--force");
  std::optional<std::filesystem::path> report_file;
  if (args.has("--report")) report_file = kobrix::PathFromText(args.options["--report"]);
  const std::filesystem::path dir = args.paths.empty() ? kobrix::UserDataDir() : kobrix::PathFromText(args.paths[0]);
  // Without DIR an empty path means that there is no user data directory to fall back on, so the
  // caller is asked to name one.
  if (dir.empty()) {
    std::fprintf(stderr, "kobrix-data: %s; name the directory: make DIR\n", kobrix::platform::UserDataDirUnset());
    return 2;
  }
  // The script is checked against the demo set's files before anything is written.
  std::string report;
  if (report_file) {
    std::string reason;
    // Only a file that is missing or fails to read ends here with its reason. One over the limit
    // goes on like a good read, so CheckedReportScript below has the word on it.
    switch (kobrix::ReadWholeDataFile(*report_file, static_cast<size_t>(kobrix::kMaxScriptBytes), report, reason)) {
      case kobrix::WholeFile::Missing:
      case kobrix::WholeFile::Failed:
        std::fprintf(stderr, "kobrix-data: %s: %s\n", kobrix::ShownPath(*report_file).c_str(), reason.c_str());
        return 1;
      case kobrix::WholeFile::TooLarge:
      case kobrix::WholeFile::Read:
        break;
    }
    kobrix::ScriptErrors errors;
    if (!kobrix::CheckedReportScript(report, kobrix::data::DemoFileSizes(), errors)) {
      const std::string lines = kobrix::ScriptErrorLines(kobrix::ShownPath(*report_file), errors);
      std::fprintf(stderr, "%s\n", kobrix::PrefixedLines("kobrix-data: ", lines).c_str());
      return 1;
    }
  }
  if (!force) {
    // One step more than there are data files: the last step tests for the report script, which
    // counts as part of a set too.
    for (int n = 1; n <= kobrix::kDataFileCount + 1; ++n) {
      std::error_code ec;
      const std::filesystem::path file =
          dir / (n <= kobrix::kDataFileCount ? kobrix::DataFileName(n) : std::string(kobrix::kReportScriptFile));
      // symlink_status does not follow links, so a dangling link with a data file's name still
      // counts as held. A status that cannot be read is not not_found either, and stops the
      // command as well.
      if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) {
        std::fprintf(stderr, "kobrix-data: %s already holds data files (%s); make --force replaces them\n",
                     kobrix::ShownPath(dir).c_str(), kobrix::ShownPath(file.filename()).c_str());
        return 1;
      }
    }
  }
  std::string error;
  // `report` is still empty when no --report was given; the set then has no script of its own.
  if (!kobrix::data::MakeDataSet(dir, error, report)) {
    std::fprintf(stderr, "kobrix-data: %s\n", error.c_str());
    return 1;
  }
  // The joined text is a temporary, but it lives until fprintf has returned, so its c_str() can be
  // passed here.
  std::fprintf(stderr, "kobrix-data: the demo data set is in %s%s\n", kobrix::ShownPath(dir).c_str(),
               report_file ? (", its REPORT.TXT from " + kobrix::ShownPath(*report_file)).c_str() : "");
  return 0;
}

// Verdicts go to standard output, one line per file, while the directory line and a refused
// directory go to standard error. `say_which` is set when the user named no directory and so has
// to be told which one was chosen.
int Check(const std::filesystem::path& dir, bool say_which) {
  if (say_which) std::fprintf(stderr, "kobrix-data: checking %s\n", kobrix::ShownPath(dir).c_str());
  if (const std::string why = kobrix::data::CheckDirectory(dir); !why.empty()) {
    std::fprintf(stderr, "kobrix-data: %s: %s\n", kobrix::ShownPath(dir).c_str(), why.c_str());
    return 1;
  }
  bool ok = true;
  for (const kobrix::data::FileVerdict& v : kobrix::data::CheckDataSet(dir)) {
    if (v.problem.empty()) {
      std::printf("%s: OK\n", v.name.c_str());
    } else if (v.warning()) {
      // `ok` is left alone here: a warning costs one part its music but not the show, so the exit
      // code can still be 0.
      std::printf("%s: warning: %s; %s\n", v.name.c_str(), v.problem.c_str(), v.consequence.c_str());
    } else {
      std::printf("%s: %s\n", v.name.c_str(), v.problem.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

int Info(const std::filesystem::path& dir) {
  // An unusable directory is answered with one line here, before any file in it is described.
  if (const std::string why = kobrix::data::CheckDirectory(dir); !why.empty()) {
    std::fprintf(stderr, "kobrix-data: %s: %s\n", kobrix::PathText(dir).c_str(), why.c_str());
    return 1;
  }
  bool playable = false;
  std::fputs(kobrix::data::DescribeDataSet(dir, playable).c_str(), stdout);
  return playable ? 0 : 1;
}

// check [DIR], info [DIR]. Without DIR: the directory the show would play from.
int Examine(const std::string& command, int argc, char** argv) {
  Arguments args;
  // The empty list means that check and info have no options of their own; only --help, -h and
  // "--" get through.
  if (int code = ParseArguments(command, argc, argv, {}, args)) return code;
  if (args.help) return kHelp;
  if (int code = PathCount(command, args.paths, {"DIR"}, 0)) return code;
  // The fallback is made absolute, so the line that says which directory is checked shows a full
  // path.
  const std::filesystem::path dir =
      args.paths.empty() ? kobrix::AbsoluteDir(kobrix::DefaultDataDir()) : kobrix::PathFromText(args.paths[0]);
  return command == "check" ? Check(dir, args.paths.empty()) : Info(dir);
}

int Extract(int argc, char** argv) {
  Arguments args;
  if (int code = ParseArguments(
          "extract", argc, argv,
          {{"--force", nullptr}, {"--speed", "1, 2 or 3"}, {"--mood", "1, 2 or 3"}, {"--wav", nullptr}}, args)) {
    return code;
  }
  if (args.help) return kHelp;
  kobrix::data::ExtractOptions options;
  options.wav = args.has("--wav");
#ifndef KOBRIX_HAVE_OPENMPT
  // Refused before a path is looked at, so a build without the player writes no layout that lacks
  // the WAV files asked for.
  if (options.wav) {
    std::fputs("kobrix-data: extract: --wav needs the module player, which this build lacks\n", stderr);
    return 2;
  }
#endif
  for (const char* name : {"--speed", "--mood"}) {
    if (!args.has(name)) continue;
    const std::string& v = args.options[name];
    // The length test guards v[0] against an empty value such as "--speed=" and turns down "12".
    // What passes is handed on as the character, '2' and not the number 2.
    if (v.size() != 1 || v[0] < '1' || v[0] > '3') {
      std::fprintf(stderr, "kobrix-data: %s takes 1, 2 or 3, not %s\n", name, kobrix::QuotedValue(v).c_str());
      return 2;
    }
    (std::string(name) == "--speed" ? options.speed_class : options.mood) = v[0];
  }
  if (int code = PathCount("extract", args.paths, {"DIR", "OUT"}, 2)) return code;
  const std::filesystem::path out = kobrix::PathFromText(args.paths[1]);
  // An author edits the layout in place: a second extract over it would
  // replace their pictures, modules and script.
  if (const std::string held = kobrix::data::HeldLayoutName(out); !args.has("--force") && !held.empty()) {
    std::fprintf(stderr, "kobrix-data: %s already holds an extracted layout (%s); extract --force replaces it\n",
                 kobrix::PathText(out).c_str(), held.c_str());
    return 1;
  }
  std::vector<std::string> problems;
  // Counted apart from `ok`, because extract can write some items and fail on others: the user
  // then sees both the problems and the number of files, and the exit code is 1.
  size_t written = 0;
  const bool ok = kobrix::data::Extract(kobrix::PathFromText(args.paths[0]), out, options, problems, &written);
  for (const std::string& p : problems) std::fprintf(stderr, "kobrix-data: %s\n", p.c_str());
  if (written == 0) {
    std::fputs("kobrix-data: nothing written\n", stderr);
  } else {
    std::fprintf(stderr, "kobrix-data: %zu files in %s%s; open %s to look at them\n", written,
                 kobrix::PathText(out).c_str(), ok ? "" : " (without the items named above)",
                 kobrix::PathText(out / "index.html").c_str());
  }
  return ok ? 0 : 1;
}

int Pack(int argc, char** argv) {
  Arguments args;
  if (int code = ParseArguments("pack", argc, argv, {}, args)) return code;
  if (args.help) return kHelp;
  if (int code = PathCount("pack", args.paths, {"SRC", "OUT"}, 2)) return code;
  const std::filesystem::path out = kobrix::PathFromText(args.paths[1]);
  std::vector<std::string> problems, notes;
  bool script = false;
  const bool ok = kobrix::data::Pack(kobrix::PathFromText(args.paths[0]), out, problems, notes, &script);
  // Notes and problems are printed whatever the outcome; only the closing line depends on success.
  for (const std::string& n : notes) std::fprintf(stderr, "kobrix-data: note: %s\n", n.c_str());
  for (const std::string& p : problems) std::fprintf(stderr, "kobrix-data: %s\n", p.c_str());
  if (ok) {
    std::fprintf(stderr, "kobrix-data: the data set is in %s, %s\n", kobrix::PathText(out).c_str(),
                 script ? "with its own REPORT.TXT" : "playing the built-in script");
  }
  return ok ? 0 : 1;
}

// A directory of its own under the system's temporary one, gone with it.
class TemporaryDirectory {
 public:
  TemporaryDirectory() = default;
  // A copy would hold the same path, and the first of the two to be destroyed would delete the
  // directory under the other.
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory() {
    // With an error code remove_all reports a file system failure instead of throwing, which in a
    // destructor would end the program. The directory is then left behind.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // "" or why there is none.
  std::string Make(const std::string& stem) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return "no temporary directory: " + ec.message();
    std::random_device random;
    // Random names can collide, so a taken name leads to another try, up to 100 in all.
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, "%s-%08x", stem.c_str(), static_cast<unsigned>(random()));
      // create_directory returns true only when it made the directory. False without an error
      // means that the name exists, and path_ then stays unset, so the destructor cannot remove a
      // directory that someone else made.
      if (std::filesystem::create_directory(base / name, ec)) {
        path_ = base / name;
        return "";
      }
      if (ec) return "cannot make a directory in " + kobrix::PathText(base) + ": " + ec.message();
    }
    return "no free name in " + kobrix::PathText(base);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  // Empty until Make succeeds, which tells the destructor that there is nothing to remove.
  std::filesystem::path path_;
};

// Looks for the numbered data files only: a directory with just a REPORT.TXT does not count as a
// set. One file is enough, so an incomplete set is still treated as a set and not as a layout.
bool HoldsDataFiles(const std::filesystem::path& dir) {
  for (int n = 1; n <= kobrix::kDataFileCount; ++n) {
    std::error_code ec;
    if (std::filesystem::symlink_status(dir / kobrix::DataFileName(n), ec).type() !=
        std::filesystem::file_type::not_found) {
      return true;
    }
  }
  return false;
}

// preview DIR SCENE OUT.png: one scene as the show shows it, from a data set
// or from an extracted layout packed on the way.
int Preview(int argc, char** argv) {
  Arguments args;
  if (int code = ParseArguments("preview", argc, argv, {}, args)) return code;
  if (args.help) return kHelp;
  if (int code = PathCount("preview", args.paths, {"DIR", "SCENE", "OUT.png"}, 3)) return code;
  const std::filesystem::path dir = kobrix::PathFromText(args.paths[0]);
  const std::filesystem::path out = kobrix::PathFromText(args.paths[2]);
  const std::string& number = args.paths[1];
  int scene = 0;
  // The tests run in this order so that stoi sees one to three digits: it can then neither throw
  // nor overflow. "007" is scene 7, while "000" becomes 0 and is refused.
  if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos ||
      (scene = std::stoi(number)) < 1) {
    std::fprintf(stderr, "kobrix-data: preview: SCENE is a scene's number from 1, not %s\n",
                 kobrix::QuotedValue(number).c_str());
    return 2;
  }
  if (const std::string why = kobrix::data::CheckDirectory(dir); !why.empty()) {
    std::fprintf(stderr, "kobrix-data: %s: %s\n", kobrix::PathText(dir).c_str(), why.c_str());
    return 1;
  }
  // From here `set` is what gets drawn and `dir` is what the user named. They differ only when a
  // layout is packed below, and messages keep to `dir`.
  std::filesystem::path set = dir;
  // Declared outside the block that fills it, because the packed set has to last until the scene
  // is drawn; every return from here on removes it.
  TemporaryDirectory packed;
  if (!HoldsDataFiles(dir)) {
    if (kobrix::data::HeldLayoutName(dir).empty()) {
      std::fprintf(stderr,
                   "kobrix-data: %s holds neither data files nor a layout that extract writes: nothing to preview\n",
                   kobrix::PathText(dir).c_str());
      return 1;
    }
    // The layout as pack makes it a set, checked as pack checks it.
    if (const std::string why = packed.Make("kobrix-preview"); !why.empty()) {
      std::fprintf(stderr, "kobrix-data: preview: %s\n", why.c_str());
      return 1;
    }
    set = packed.path() / "set";
    std::vector<std::string> problems, notes;
    if (!kobrix::data::Pack(dir, set, problems, notes)) {
      for (const std::string& p : problems) {
        // Pack's line "nothing written" is dropped, since the user asked for a picture and not for
        // a data set; the message after the loop closes the list instead.
        if (p != "nothing written") std::fprintf(stderr, "kobrix-data: %s\n", p.c_str());
      }
      std::fprintf(stderr, "kobrix-data: %s does not pack into a data set: nothing to preview\n",
                   kobrix::PathText(dir).c_str());
      return 1;
    }
  }
  const kobrix::data::SceneFrames drawn = kobrix::data::DrawSceneFrames(set, scene);
  // This has to be tested before the scene number: with no scenes in a refused script, every
  // number would look too high and the script's faults would go unsaid.
  if (drawn.script_scenes == 0) {
    // The script is refused: its faults, named in the set the author edits.
    std::string lines = drawn.problem;
    if (set != dir) {
      const std::string packed_name = kobrix::PathText(set / kobrix::kReportScriptFile);
      const std::string own_name = kobrix::PathText(dir / "report.txt");
      // The problem text names the packed copy, which is gone when the command ends, so each
      // mention becomes the layout's report.txt. The search goes on behind the inserted name;
      // starting at it again could loop forever if that name contained the other.
      for (size_t at = 0; (at = lines.find(packed_name, at)) != std::string::npos; at += own_name.size()) {
        lines.replace(at, packed_name.size(), own_name);
      }
    }
    std::fprintf(stderr, "%s\n", kobrix::PrefixedLines("kobrix-data: ", lines).c_str());
    return 1;
  }
  // A number past the end is a fault in the call, hence 2, where a refused script or an undrawable
  // scene gives 1.
  if (scene > drawn.script_scenes) {
    std::fprintf(stderr, "kobrix-data: preview: scene %d: the report has %d scene%s\n", scene, drawn.script_scenes,
                 drawn.script_scenes == 1 ? "" : "s");
    return 2;
  }
  // The script has this scene but drawing stopped before it, and drawn.problem says why.
  if (static_cast<int>(drawn.scenes.size()) < scene) {
    std::fprintf(stderr, "kobrix-data: %s: %s\n", kobrix::PathText(dir).c_str(), drawn.problem.c_str());
    return 1;
  }
  // The list is not empty here, as it holds at least `scene` entries and `scene` is 1 or more.
  // Taking the last one relies on DrawSceneFrames ending its list at the scene asked for.
  const kobrix::data::SceneFrame& frame = drawn.scenes.back();
  // The bytes of the headless run's dump of that frame.
  const std::vector<uint8_t> png = kobrix::EncodeIndexedPng(320, 200, frame.pixels, frame.colours);
  // No bytes means that the encoding failed, and then nothing is written, so an existing OUT.png
  // stays as it is.
  const std::string why = png.empty() ? "the picture cannot be coded" : kobrix::data::WriteWholeFile(out, png);
  if (!why.empty()) {
    std::fprintf(stderr, "kobrix-data: %s: cannot be written: %s\n", kobrix::PathText(out).c_str(), why.c_str());
    return 1;
  }
  std::fprintf(
      stderr, "kobrix-data: scene %d as the show shows it is in %s (frame %llu of kobrix --headless --keys %s)\n",
      scene, kobrix::PathText(out).c_str(), static_cast<unsigned long long>(frame.frame), kobrix::data::kSceneRunKeys);
  return 0;
}

// Reads argv[1] unchecked, so the caller has to make sure that there is one, as main does with its
// argc test.
int RunCommand(int argc, char** argv) {
  const std::string command = argv[1];
  if (command == "make") return Make(argc, argv);
  if (command == "check" || command == "info") return Examine(command, argc, argv);
  if (command == "extract") return Extract(argc, argv);
  if (command == "pack") return Pack(argc, argv);
  if (command == "preview") return Preview(argc, argv);
  // An option placed before the command, as in "--force make", ends up here and is called an
  // option in the message.
  std::fprintf(stderr, "kobrix-data: unknown %s %s: the commands are %s (kobrix-data --help)\n",
               command.starts_with("-") ? "option" : "command", kobrix::QuotedValue(command).c_str(), kCommands);
  return 2;
}

}  // namespace

int main(int argc, char** raw_argv) {
  // Double-clicked, its console would close with its last line unread.
  kobrix::platform::HoldOwnConsoleAtExit();
  // Has to come before a command runs, so that data files are opened through this function from
  // the first one on.
  kobrix::SetDataFileOpener(&kobrix::platform::OpenRegularFile);
  // A file past the size limit (ulimit -f) is a write error, said as any other.
  kobrix::platform::IgnoreWriteSignals();
  // UTF-8 from here on, whatever the system's code page.
  kobrix::platform::Utf8Arguments args(argc, raw_argv);
  // From here the converted arguments replace the raw ones. `args` stays in scope until main
  // returns, so argv remains usable in every command.
  argc = args.argc();
  char** argv = args.argv();
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string first = argv[1];
  // Only when it stands alone: "--version x" falls through to RunCommand and is reported as an
  // unknown option.
  if (argc == 2 && first == "--version") {
    std::printf("kobrix-data %s\n", KOBRIX_VERSION);
    return 0;
  }
  // A lone --help and a command's own --help meet in the same value, so -1 never leaves the
  // program as an exit code. Help that was asked for goes to standard output with 0, unlike the
  // usage line above.
  const int code = argc == 2 && (first == "--help" || first == "-h") ? kHelp : RunCommand(argc, argv);
  if (code == kHelp) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  return code;
}
