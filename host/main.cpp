// kobrix: the show, in a window or headless.
#include <cstdio>

#include "host/options.h"
#include "host/run.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = kobrix::ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "kobrix: %s\nTry 'kobrix --help'.\n", error.c_str());
    return 2;
  }
  // Version is tested before help, so with both set just the version is printed.
  if (options->version) {
    std::printf("kobrix %s\n", KOBRIX_VERSION);
    return 0;
  }
  if (options->help) {
    std::fputs(kobrix::UsageText(), stdout);
    return 0;
  }
  if (!options->data_given) options->data_dir = kobrix::DefaultDataDir();
  // A capture file decides before headless is looked at, so a run with both set is a capture.
  if (!options->capture_file.empty()) return kobrix::RunCapture(*options);
  return options->headless ? kobrix::RunHeadless(*options) : kobrix::RunInWindow(*options);
}
