// The show in a window, with music when there is an audio device.
#include <SDL2/SDL.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/window/run.h"
#include "display/path_text.h"
#include "host/live/jump.h"
#include "host/live/player.h"
#include "host/run/output_guard.h"
#include "host/run/outputs.h"
#include "host/run/show_length.h"
#include "host/window/data_notes.h"
#include "host/window/first_start.h"
#include "host/window/host.h"
#include "host/window/no_data.h"
#include "host/window/quiet_libraries.h"
#ifdef KOBRIX_HAVE_OPENMPT
#include "host/window/audio.h"
#endif

namespace kobrix {

int RunInWindow(const RunOptions& given, const LiveOptions& live, const WindowOptions& options) {
  // Our own handlers tell Ctrl+C (130) and a kill (143) from a closed window (0).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  QuietLibraryMessages();
  // A mistyped screenshot directory is said at once, not made with all its parents.
  if (std::error_code ec; !std::filesystem::is_directory(options.screenshot_dir, ec)) {
    std::fprintf(stderr, "kobrix: --screenshot-dir %s: %s\n", ShownPath(options.screenshot_dir).c_str(),
                 std::filesystem::exists(options.screenshot_dir, ec) ? "not a directory" : "no such directory");
    return 2;
  }
  // Started from the desktop with no data at all: the demo set, if the user wants it.
  RunOptions run = given;
  const FirstStart first = OfferDemoDataSet(run);
  if (first.exit_code) return *first.exit_code;
  if (!CheckRunOutputs(run)) return 2;
  TraceFile trace_file;
  Trace trace;
  std::shared_ptr<const ReportScript> report;
  if (!StartRun(run.trace_file, run.data_dir, trace_file, trace, report, !first.asked)) return 2;
  if (live.start_at) {
    if (const std::string beyond = StartBeyondReport(*live.start_at, *report); !beyond.empty()) {
      std::fprintf(stderr, "kobrix: --start-at scene:%d: %s\n", live.start_at->scene, beyond.c_str());
      return 2;
    }
  }
  // Without any data the window says so itself, for a user who reads no terminal.
  const bool no_data = HasNoDataAtAll(run.data_dir);
  DataFileCheck data_check(run.data_dir);  // read while the window opens, named in it
  RunOptions typed_only = run;
  typed_only.keys.clear();  // only a key the user presses ends that screen
  std::string error;
  std::unique_ptr<WindowHost> host = WindowHost::Create(no_data ? typed_only : run, options, error);
  if (!host) {
    std::fprintf(stderr, "kobrix: cannot open a window (%s); run with --headless to play the show without one\n",
                 error.c_str());
    SDL_Quit();
    return 2;
  }
  if (live.start_at && live.start_at->kind == StartPoint::Kind::Time && !no_data) {
    // Past the end it lands on the last screen; say how long the show is on
    // this path, timed by the window's own time of day as the show will be.
    RunOptions as_shown = run;
    as_shown.clock = host->TimeOfDay();
    const Ticks length = ShowLength(as_shown, report, Host::kNoHold, WindowHost::kLastScreenHold);
    if (live.start_at->time > length) {
      std::fprintf(stderr, "kobrix: --start-at %.1f is past the end: the show is %.1f s long on this path\n",
                   static_cast<double>(live.start_at->time) / kTicksPerSecond,
                   static_cast<double>(length) / kTicksPerSecond);
    }
  }
  if (no_data) {
    const int code = ShowNoDataScreen(*host, run, report);
    host.reset();
    SDL_Quit();
    const std::string trace_error = trace_file.Close();
    return ExitCode(code, {trace_error});
  }
  data_check.Tell(*host);
  RunOutcome out;
  {
#ifdef KOBRIX_HAVE_OPENMPT
    WindowMusic music(run.interpolation);
    host->SetMusic(&music);
#else
    SilentMusic music;
#endif
    host->SetOnLive([&](Ticks target) {
#ifdef KOBRIX_HAVE_OPENMPT
      music.EndReplay(target);
#endif
      trace.Mute(false);
      if (trace.active()) trace.Event(target, "jump");
    });
    std::optional<LiveJump> start;
    if (live.start_at) start = JumpTo(*live.start_at);
    out = PlayLive(
        start,
        [&](const LiveJump& jump) {
          // The show again from the start, unseen and unheard, up to the time asked for.
          host->BeginReplay(jump);
#ifdef KOBRIX_HAVE_OPENMPT
          music.BeginReplay();
#endif
          trace.Mute(true);
        },
        [&] {
          Machine machine(*host, &trace, run.data_dir, music);
          machine.report = report;
          return RunProgram(machine);
        });
    HoldFileErrorScreen(*host, out);
    // A closed window or a signal ends the run wherever it is, perhaps with
    // music playing: silence it and close the device before the window goes.
#ifdef KOBRIX_HAVE_OPENMPT
    music.Close();
#endif
  }
  host.reset();
  SDL_Quit();
  return EndRun(out, trace_file);
}

}  // namespace kobrix
