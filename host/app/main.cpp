// kobrix: the show, in a window or headless; built a second time as
// kobrix-capture, the program of its video capture.
#include <cstdio>

#include "host/cli/options.h"
#include "host/app/capture_handoff.h"
#include "host/capture/run.h"
#include "host/headless/run.h"
#include "host/window/run.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = kobrix::ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "kobrix: %s\nTry 'kobrix --help'.\n", error.c_str());
    return 2;
  }
  if (options->version) {
    std::printf("kobrix %s\n", KOBRIX_VERSION);
    return 0;
  }
  if (options->help) {
    std::fputs(kobrix::UsageText(), stdout);
    return 0;
  }
#ifdef KOBRIX_CAPTURE_PROGRAM
  // kobrix hands its --capture runs over to this program.
  if (options->capture_file.empty()) {
    std::fprintf(stderr, "kobrix-capture: needs --capture FILE; the window and --headless are kobrix's\n");
    return 2;
  }
  if (!options->data_given) options->data_dir = kobrix::DefaultDataDir();
  return kobrix::RunCapture(*options);
#else
  if (!options->capture_file.empty()) return kobrix::StartCaptureProgram(argv);
  if (!options->data_given) options->data_dir = kobrix::DefaultDataDir();
  return options->headless ? kobrix::RunHeadless(*options) : kobrix::RunInWindow(*options);
#endif
}
