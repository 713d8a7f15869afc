// kobrix-data: makes the demo data set, or checks a data directory.
#include <cstdio>
#include <string>

#include "tools/data/check.h"
#include "tools/data/data_set.h"

namespace {

constexpr const char* kUsage = "usage: kobrix-data make DIR | check DIR | --help\n";

constexpr const char* kHelp =
    "usage: kobrix-data make DIR | check DIR\n"
    "\n"
    "  make DIR    writes the demo data set, KOBRIX01.RVX .. KOBRIX09.RVX, into DIR\n"
    "              (created if needed); the same bytes on every run\n"
    "  check DIR   examines the data files in DIR, ours or your own: one line per\n"
    "              file, OK or the problem; exit code 0 when the show can play them\n"
    "  --help      this text\n";

}  // namespace

// Exit codes: 0 for success, 1 when making or checking fails, 2 for a command line that fits no
// form. The argument count must match exactly, so extra arguments also lead to the usage text on
// stderr, while requested help goes to stdout.
int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "make") {
    std::string error;
    if (!kobrix::data::MakeDataSet(argv[2], error)) {
      std::fprintf(stderr, "kobrix-data: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "check") {
    // A problem with the directory as a whole ends the run here with one message, before any file
    // is listed.
    if (const std::string why = kobrix::data::CheckDirectory(argv[2]); !why.empty()) {
      std::fprintf(stderr, "kobrix-data: %s: %s\n", argv[2], why.c_str());
      return 1;
    }
    bool ok = true;
    for (const kobrix::data::FileVerdict& v : kobrix::data::CheckDataSet(argv[2])) {
      std::printf("%s: %s\n", v.name.c_str(), v.problem.empty() ? "OK" : v.problem.c_str());
      // A bad file only clears the flag; the loop goes on so that the remaining files are reported
      // too.
      ok = ok && v.problem.empty();
    }
    return ok ? 0 : 1;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
