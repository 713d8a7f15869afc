// kobrix-data: makes the demo data set, checks a data directory, opens a data
// set up as ordinary files and packs such files into a data set again.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "tools/data/check/check.h"
#include "tools/data/demo/data_set.h"
#include "tools/data/toolkit/extract.h"

namespace {

constexpr const char* kUsage =
    "usage: kobrix-data make [DIR] | check DIR | info DIR | extract [--speed N] [--mood N] DIR OUT | pack SRC OUT | "
    "--help\n";

constexpr const char* kHelp =
    "usage: kobrix-data make [DIR] | check DIR | info DIR | extract [--speed N] [--mood N] DIR OUT | pack SRC OUT\n"
    "\n"
    "  make [DIR]  writes the demo data set, KOBRIX01.RVX .. KOBRIX09.RVX, into DIR\n"
    "              (created if needed); the same bytes on every run. Without DIR:\n"
    "              into $XDG_DATA_HOME/kobrix (~/.local/share/kobrix), where kobrix\n"
    "              finds it when the current directory has no data files\n"
    "  check DIR   examines the data files in DIR, ours or your own: one line per\n"
    "              file, OK or the problem; exit code 0 when the show can play them\n"
    "              (a module it cannot play is a warning: that part is silent)\n"
    "  info DIR    what each data file in DIR holds, the modules' titles and lengths,\n"
    "              and whether the show can play the set; exit code as check\n"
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

int Extract(int argc, char** argv) {
  kobrix::data::ExtractOptions options;
  std::vector<std::string> paths;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--speed" || a == "--mood") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v.size() != 1 || v[0] < '1' || v[0] > '3') {
        std::fprintf(stderr, "kobrix-data: %s takes 1, 2 or 3, not \"%s\"\n", a.c_str(), v.c_str());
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
  const bool ok = kobrix::data::Extract(paths[0], paths[1], options, problems);
  for (const std::string& p : problems) std::fprintf(stderr, "kobrix-data: %s\n", p.c_str());
  return ok ? 0 : 1;
}

int Pack(const char* src, const char* out) {
  std::vector<std::string> problems, notes;
  const bool ok = kobrix::data::Pack(src, out, problems, notes);
  for (const std::string& n : notes) std::fprintf(stderr, "kobrix-data: note: %s\n", n.c_str());
  for (const std::string& p : problems) std::fprintf(stderr, "kobrix-data: %s\n", p.c_str());
  if (!ok && !problems.empty()) std::fprintf(stderr, "kobrix-data: nothing written\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if ((argc == 2 || argc == 3) && std::string(argv[1]) == "make") {
    const std::filesystem::path dir = argc == 3 ? std::filesystem::path(argv[2]) : kobrix::UserDataDir();
    if (dir.empty()) {
      std::fprintf(stderr, "kobrix-data: neither XDG_DATA_HOME nor HOME is set; name the directory: make DIR\n");
      return 2;
    }
    std::string error;
    if (!kobrix::data::MakeDataSet(dir, error)) {
      std::fprintf(stderr, "kobrix-data: %s\n", error.c_str());
      return 1;
    }
    if (argc == 2) std::fprintf(stderr, "kobrix-data: the demo data set is in %s\n", dir.c_str());
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "check") {
    if (const std::string why = kobrix::data::CheckDirectory(argv[2]); !why.empty()) {
      std::fprintf(stderr, "kobrix-data: %s: %s\n", argv[2], why.c_str());
      return 1;
    }
    bool ok = true;
    for (const kobrix::data::FileVerdict& v : kobrix::data::CheckDataSet(argv[2])) {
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
  if (argc == 3 && std::string(argv[1]) == "info") {
    bool playable = false;
    std::fputs(kobrix::data::DescribeDataSet(argv[2], playable).c_str(), stdout);
    return playable ? 0 : 1;
  }
  if (argc >= 2 && std::string(argv[1]) == "extract") return Extract(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "pack") return Pack(argv[2], argv[3]);
  std::fputs(kUsage, stderr);
  return 2;
}
