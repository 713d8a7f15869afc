// kobrix-data: makes the demo data set, checks a data directory, opens a data
// set up as ordinary files and packs such files into a data set again.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/dos_file.h"
#include "display/path_text.h"
#include "host/cli/data_directory.h"
#include "host/cli/values.h"
#include "host/platform/system.h"
#include "tools/data/check/check.h"
#include "tools/data/demo/data_set.h"
#include "tools/data/demo/records.h"
#include "tools/data/toolkit/extract.h"
#include "tools/data/toolkit/info.h"
#include "tools/data/toolkit/pack.h"

namespace {

constexpr const char* kUsage =
    "usage: kobrix-data make [--force] [--report FILE] [DIR] | check [DIR] | info [DIR] | "
    "extract [--speed N] [--mood N] DIR OUT | pack SRC OUT | --help\n";

std::string HelpText() {
  std::string text =
    "usage: kobrix-data make [--force] [--report FILE] [DIR] | check [DIR] | info [DIR] | "
    "extract [--speed N] [--mood N] DIR OUT | pack SRC OUT\n"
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
    "  extract DIR OUT\n"
    "              writes every picture, photo, animation, 640x480 picture and module\n"
    "              of the set in DIR into OUT as PNG, PCX and MOD files, with\n"
    "              index.html to look at them and manifest.json; exit code 1 when\n"
    "              some item cannot be read (the others are still written)\n"
    "    --speed 1|2|3  speed class whose pace the animated PNGs take (default 2)\n"
    "    --mood 1|2|3   mood, which sets that pace with the speed class (default 1)\n"
    "  pack SRC OUT\n"
    "              writes the nine data files into OUT from SRC, a directory laid out\n"
    "              as extract writes it (see docs/data-formats.md); nothing is written\n"
    "              when a file is missing or wrong, and each problem is named\n"
    "  --help      this text\n";
  text.replace(text.find("USERDIR"), 7, kobrix::platform::UserDataDirText());
  return text;
}

// make [--force] [DIR]: a directory that holds data files already is
// replaced only when asked, so a user's own set is not lost by a slip.
// A second value would silently win over the first, as in kobrix's options.
int GivenTwice(const std::string& option) {
  std::fprintf(stderr, "kobrix-data: option '%s' given twice\n", option.c_str());
  return 2;
}

int Make(int argc, char** argv) {
  bool force = false;
  std::vector<std::filesystem::path> dirs;
  std::optional<std::filesystem::path> report_file;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--force" && force) || (a == "--report" && report_file)) return GivenTwice(a);
    if (a == "--force") {
      force = true;
    } else if (a == "--report" && i + 1 < argc) {
      report_file = kobrix::PathFromText(argv[++i]);
    } else if (a.empty() || a[0] == '-') {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      dirs.push_back(kobrix::PathFromText(a));
    }
  }
  if (dirs.size() > 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::filesystem::path dir = dirs.empty() ? kobrix::UserDataDir() : dirs[0];
  if (dir.empty()) {
    std::fprintf(stderr, "kobrix-data: %s; name the directory: make DIR\n", kobrix::platform::UserDataDirUnset());
    return 2;
  }
  // The script is checked against the demo set's files before anything is written.
  std::string report;
  if (report_file) {
    std::string reason;
    switch (kobrix::ReadWholeDataFile(*report_file, static_cast<size_t>(kobrix::kMaxScriptBytes), report, reason)) {
      case kobrix::WholeFile::Missing:
      case kobrix::WholeFile::Failed:
        std::fprintf(stderr, "kobrix-data: %s: %s\n", kobrix::ShownPath(*report_file).c_str(), reason.c_str());
        return 1;
      case kobrix::WholeFile::TooLarge:
      case kobrix::WholeFile::Read:
        break;
    }
    kobrix::ScriptError error;
    if (!kobrix::CheckedReportScript(report, kobrix::data::DemoFileSizes(), error)) {
      std::fprintf(stderr, "kobrix-data: %s\n",
                   kobrix::ScriptErrorLine(kobrix::ShownPath(*report_file), error).c_str());
      return 1;
    }
  }
  if (!force) {
    for (int n = 1; n <= kobrix::kDataFileCount + 1; ++n) {
      std::error_code ec;
      const std::filesystem::path file =
          dir / (n <= kobrix::kDataFileCount ? kobrix::DataFileName(n) : std::string(kobrix::kReportScriptFile));
      if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) {
        std::fprintf(stderr, "kobrix-data: %s already holds data files (%s); make --force replaces them\n",
                     kobrix::ShownPath(dir).c_str(), kobrix::ShownPath(file.filename()).c_str());
        return 1;
      }
    }
  }
  std::string error;
  if (!kobrix::data::MakeDataSet(dir, error, report)) {
    std::fprintf(stderr, "kobrix-data: %s\n", error.c_str());
    return 1;
  }
  if (dirs.empty()) std::fprintf(stderr, "kobrix-data: the demo data set is in %s\n", kobrix::ShownPath(dir).c_str());
  return 0;
}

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
      std::printf("%s: warning: %s; %s\n", v.name.c_str(), v.problem.c_str(), v.consequence.c_str());
    } else {
      std::printf("%s: %s\n", v.name.c_str(), v.problem.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

int Info(const std::filesystem::path& dir) {
  bool playable = false;
  std::fputs(kobrix::data::DescribeDataSet(dir, playable).c_str(), stdout);
  return playable ? 0 : 1;
}

int Extract(int argc, char** argv) {
  kobrix::data::ExtractOptions options;
  std::vector<std::string> paths;
  bool speed_given = false, mood_given = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--speed" || a == "--mood") && i + 1 < argc) {
      if (std::exchange(a == "--speed" ? speed_given : mood_given, true)) return GivenTwice(a);
      const std::string v = argv[++i];
      if (v.size() != 1 || v[0] < '1' || v[0] > '3') {
        std::fprintf(stderr, "kobrix-data: %s takes 1, 2 or 3, not %s\n", a.c_str(), kobrix::QuotedValue(v).c_str());
        return 2;
      }
      (a == "--speed" ? options.speed_class : options.mood) = v[0];
    } else if (!a.empty() && a[0] == '-') {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<std::string> problems;
  const bool ok =
      kobrix::data::Extract(kobrix::PathFromText(paths[0]), kobrix::PathFromText(paths[1]), options, problems);
  for (const std::string& p : problems) std::fprintf(stderr, "kobrix-data: %s\n", p.c_str());
  return ok ? 0 : 1;
}

int Pack(const char* src, const char* out) {
  std::vector<std::string> problems, notes;
  const bool ok = kobrix::data::Pack(kobrix::PathFromText(src), kobrix::PathFromText(out), problems, notes);
  for (const std::string& n : notes) std::fprintf(stderr, "kobrix-data: note: %s\n", n.c_str());
  for (const std::string& p : problems) std::fprintf(stderr, "kobrix-data: %s\n", p.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** raw_argv) {
  kobrix::SetDataFileOpener(&kobrix::platform::OpenRegularFile);
  // A file past the size limit (ulimit -f) is a write error, said as any other.
  kobrix::platform::IgnoreWriteSignals();
  // UTF-8 from here on, whatever the system's code page.
  kobrix::platform::Utf8Arguments args(argc, raw_argv);
  argc = args.argc();
  char** argv = args.argv();
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (argc >= 2 && std::string(argv[1]) == "make") return Make(argc, argv);
  if ((argc == 2 || argc == 3) && (std::string(argv[1]) == "check" || std::string(argv[1]) == "info")) {
    // Without DIR: the directory the show would play from.
    const std::filesystem::path dir = argc == 3 ? kobrix::PathFromText(argv[2]) : kobrix::AbsoluteDir(kobrix::DefaultDataDir());
    return std::string(argv[1]) == "check" ? Check(dir, argc == 2) : Info(dir);
  }
  if (argc >= 2 && std::string(argv[1]) == "extract") return Extract(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "pack") return Pack(argv[2], argv[3]);
  std::fputs(kUsage, stderr);
  return 2;
}
