// The show in a window, with music when there is an audio device.
#include "host/window/run.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "display/path_text.h"
#include "host/live/jump.h"
#include "host/live/player.h"
#include "host/run/end_signal.h"
#include "host/run/output_guard.h"
#include "host/run/outputs.h"
#include "host/run/playlist.h"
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
namespace {

#ifdef KOBRIX_HAVE_OPENMPT
using Music = WindowMusic;
#else
using Music = SilentMusic;
#endif

// One run of the show in the window, live from its start or from a jump.
RunOutcome PlayOnce(WindowHost& host, Music& music, Trace& trace, const std::filesystem::path& data_dir,
                    std::shared_ptr<const ReportScript> report, std::optional<LiveJump> start) {
  host.SetOnLive([&](Ticks target) {
#ifdef KOBRIX_HAVE_OPENMPT
    music.EndReplay(target);
#endif
    trace.Mute(false);
    if (trace.active()) trace.Event(target, "jump");
  });
  return PlayLive(
      start,
      [&](const LiveJump& jump) {
        // The show again from the start, unseen and unheard, up to the time asked for.
        host.BeginReplay(jump);
#ifdef KOBRIX_HAVE_OPENMPT
        music.BeginReplay();
#endif
        trace.Mute(true);
      },
      [&] {
        Machine machine(host, &trace, data_dir, music);
        machine.report = report;
        return RunProgram(machine);
      });
}

// A round that ends within this much of the show's time shows nothing to
// watch: a loop of only such rounds would flicker, and ends.
constexpr Ticks kShortestRound = kTicksPerSecond;

// The entries one after the other, with --loop again and again until the
// viewer ends it. The exit code is the last round's in a loop; once through,
// the last failed entry's (0 when each ended well).
int PlayRounds(WindowHost& host, Music& music, TraceFile& trace_file, Trace& trace, const RunOptions& run,
               const std::vector<PlayEntry>& entries, bool loop, bool named) {
  if (loop) host.StartLoop();
  RunOutcome out;
  int failed = 0, last = 0;
  std::string stdout_error;
  int round = 0;
  for (bool watched = true; watched && stdout_error.empty();) {
    watched = false;
    for (const PlayEntry& entry : entries) {
      if (++round > 1) {
        // A round that ended on an error may have left its music playing; a fresh run starts silent.
        music.Stop(0);
        host.BeginRound(entry.Run(run));
#ifdef KOBRIX_HAVE_OPENMPT
        music.ReopenIfLost();
#endif
      }
      // Each round names its data's problems as a single run does (the first
      // of a single data set's loop has had them named as the window opened).
      if (round > 1 || named) DataFileCheck(entry.data_dir).Tell(host);
      std::string line = "round " + std::to_string(round);
      std::fprintf(stderr, "kobrix: %s%s%s\n", line.c_str(), named ? ": " : "", named ? entry.Name().c_str() : "");
      if (named) line.append(1, ' ').append(PathText(entry.data_dir));
      if (trace.active()) trace.Event(0, line);
      out = PlayOnce(host, music, trace, entry.data_dir, entry.report, std::nullopt);
      watched |= host.Now() >= kShortestRound;  // the show's own time, not the error screen's
      HoldFileErrorScreen(host, out);
      last = out.code;
      if (out.code != 0) failed = out.code;
      if (host.ending() || EndSignal()) break;
      // Each round's credit line, as each run prints it; the last one's goes with the run's end.
      stdout_error = WriteRunOutput(out);
      out = RunOutcome{};
      if (!stdout_error.empty()) break;
    }
    if (!loop || host.ending() || EndSignal()) break;
    if (!watched) std::fprintf(stderr, "kobrix: the show ended at once; --loop stops here\n");
  }
#ifdef KOBRIX_HAVE_OPENMPT
  music.Close();
#endif
  out.code = loop ? last : failed;
  if (!stdout_error.empty()) return ExitCode(out.code, {trace_file.Close(), stdout_error});
  return EndRun(out, trace_file);
}

// A playlist in the window: the window opens on its first entry.
int PlayList(const RunOptions& run, const WindowOptions& options, const std::vector<PlayEntry>& entries,
             TraceFile& trace_file, Trace& trace) {
  std::string error;
  std::unique_ptr<WindowHost> host = WindowHost::Create(entries.front().Run(run), options, error);
  if (!host) {
    std::fprintf(stderr, "kobrix: cannot open a window (%s); run with --headless to play the show without one\n",
                 error.c_str());
    SDL_Quit();
    return 2;
  }
  int code = 0;
  {
#ifdef KOBRIX_HAVE_OPENMPT
    WindowMusic music(run.interpolation);
    host->SetMusic(&music);
#else
    SilentMusic music;
#endif
    code = PlayRounds(*host, music, trace_file, trace, run, entries, options.loop, true);
  }
  host.reset();
  SDL_Quit();
  return code;
}

}  // namespace

int RunInWindow(const RunOptions& given_run, const LiveOptions& live, const WindowOptions& given) {
  // Our own handlers tell Ctrl+C (130) and a kill (143) from a closed window (0).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  QuietLibraryMessages();
  WindowOptions options = given;
  // A party's screen: the whole of it, unless a window size was asked for.
  if (options.loop && options.window_width == 0) options.fullscreen = true;
  // A mistyped screenshot directory is said at once, not made with all its parents.
  if (std::error_code ec; !std::filesystem::is_directory(options.screenshot_dir, ec)) {
    std::fprintf(stderr, "kobrix: --screenshot-dir %s: %s\n", ShownPath(options.screenshot_dir).c_str(),
                 std::filesystem::exists(options.screenshot_dir, ec) ? "not a directory" : "no such directory");
    return 2;
  }
  // Started from the desktop with no data at all: the demo set, if the user
  // wants it (a playlist names its own data sets).
  RunOptions run = given_run;
  FirstStart first;
  if (run.playlist.empty()) {
    first = OfferDemoDataSet(run);
    if (first.exit_code) return *first.exit_code;
  }
  TraceFile trace_file;
  Trace trace;
  std::shared_ptr<const ReportScript> report;
  std::vector<PlayEntry> entries;
  if (!run.playlist.empty()) {
    // Every line is checked before the window opens, and the window opens on the first entry's keys.
    std::string why;
    auto list =
        ReadPlaylist(run.playlist, run.keys, options.loop ? EntryAnswers::kRequired : EntryAnswers::kMayAsk, why);
    if (!list) {
      std::fprintf(stderr, "kobrix: %s\n", why.c_str());
      return 2;
    }
    entries = std::move(*list);
    for (const PlayEntry& entry : entries) {
      if (!CheckRunOutputs(entry.Run(run))) return 2;
    }
    InstallEndSignals();
    if (!OpenTrace(run.trace_file, trace_file, trace)) return 2;
    return PlayList(run, options, entries, trace_file, trace);
  }
  if (!CheckRunOutputs(run)) return 2;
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
  int code = 0;
  {
#ifdef KOBRIX_HAVE_OPENMPT
    WindowMusic music(run.interpolation);
    host->SetMusic(&music);
#else
    SilentMusic music;
#endif
    if (options.loop) {
      PlayEntry entry;
      entry.data_dir = run.data_dir;
      entry.report = report;
      entry.keys = run.keys;
      code = PlayRounds(*host, music, trace_file, trace, run, {entry}, true, false);
    } else {
      std::optional<LiveJump> start;
      if (live.start_at) start = JumpTo(*live.start_at);
      const RunOutcome out = PlayOnce(*host, music, trace, run.data_dir, report, start);
      HoldFileErrorScreen(*host, out);
      // A closed window or a signal ends the run wherever it is, perhaps with
      // music playing: silence it and close the device before the window goes.
#ifdef KOBRIX_HAVE_OPENMPT
      music.Close();
#endif
      host.reset();
      SDL_Quit();
      return EndRun(out, trace_file);
    }
  }
  host.reset();
  SDL_Quit();
  return code;
}

}  // namespace kobrix
