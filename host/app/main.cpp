// kobrix: the show, in a window or headless; built a second time as
// kobrix-capture, the program of its video capture.
#include <cstdio>
#include <string>
#include <vector>

#include "assets/dos_file.h"
#include "host/app/capture_handoff.h"
#ifdef KOBRIX_CAPTURE_PROGRAM
#include "host/capture/archive.h"
#endif
#include "host/capture/run.h"
#include "host/cli/data_directory.h"
#include "host/cli/options.h"
#include "host/cli/usage.h"
#include "host/headless/run.h"
#include "host/platform/system.h"
#ifdef KOBRIX_WINDOW_MODULE
#include "host/app/window_module.h"
#else
#include "host/window/run.h"
#endif

int main(int argc, char** raw_argv) {
  kobrix::platform::UseParentConsole();
  kobrix::SetDataFileOpener(&kobrix::platform::OpenRegularFile);
  // UTF-8 from here on, whatever the system's code page.
  kobrix::platform::Utf8Arguments args(argc, raw_argv);
  argc = args.argc();
  char** argv = args.argv();
  std::string error;
  auto options = kobrix::ParseOptions(argc, argv, error);
  // The window reads the settings file, and the command line wins over it.
  if (options && options->kind == kobrix::kWindowRun && !options->window.no_config && !options->help &&
      !options->version) {
    kobrix::Settings settings;
    if (!kobrix::ReadSettings(kobrix::SettingsFile(), settings, error)) {
      std::fprintf(stderr, "kobrix: %s\n", error.c_str());
      return 2;
    }
    if (!settings.lines.empty()) options = kobrix::ParseOptions(argc, argv, error, false, &settings);
  }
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
  // Absolute, so that every message names a file by its full path.
  kobrix::RunOptions& run = options->run;
  run.data_dir = kobrix::AbsoluteDir(run.data_given ? run.data_dir : kobrix::DefaultDataDir());
#ifdef KOBRIX_CAPTURE_PROGRAM
  // kobrix hands its --capture runs over to this program.
  if (options->kind != kobrix::kCaptureRun) {
    std::fprintf(stderr, "kobrix-capture: needs --capture FILE or --archive DIR; the window and --headless are kobrix's\n");
    return 2;
  }
  if (!options->capture.archive_dir.empty()) {
    std::vector<std::string> arguments(argv, argv + argc);
    arguments[0] = "kobrix";  // as the user typed it; this program is the capture half
    return kobrix::RunArchive(run, options->outputs, options->capture, arguments, KOBRIX_VERSION);
  }
  return kobrix::RunCapture(run, options->outputs, options->capture);
#else
  if (options->kind == kobrix::kCaptureRun) return kobrix::StartCaptureProgram(argv);
  if (options->kind == kobrix::kHeadlessRun) return kobrix::RunHeadless(run, options->outputs);
#ifdef KOBRIX_WINDOW_MODULE
  return kobrix::RunWindowModule(run, options->live, options->window);
#else
  return kobrix::RunInWindow(run, options->live, options->window);
#endif
#endif
}
