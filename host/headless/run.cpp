#include "host/headless/run.h"

#include <cstdio>
#include <string>

#include "display/path_text.h"
#include "host/run/end_signal.h"
#include "host/run/output_guard.h"
#include "host/run/outputs.h"
#include "host/run/playlist.h"
#include "host/run/virtual_run.h"
#ifdef KOBRIX_HAVE_OPENMPT
#include "host/music/loudness.h"
#include "host/music/plan.h"
#include "host/music/wav.h"
#include "host/run/show_length.h"
#endif

namespace kobrix {
namespace {

// A playlist: each entry a run of its own on the virtual clock, all in one
// trace. The exit code is the last failed entry's, 0 when each ended well.
int RunList(const RunOptions& run) {
  std::string why;
  const auto entries = ReadPlaylist(run.playlist, run.keys, EntryAnswers::kRequired, why);
  if (!entries) {
    std::fprintf(stderr, "kobrix: %s\n", why.c_str());
    return 2;
  }
  // Each entry's data is held to the trace as a run of its own would be.
  for (const PlayEntry& entry : *entries) {
    if (!CheckRunOutputs(entry.Run(run))) return 2;
  }
  InstallEndSignals();
  TraceFile trace_file;
  Trace trace;
  if (!OpenTrace(run.trace_file, trace_file, trace)) return 2;
  RunOutcome out;
  int failed = 0;
  for (size_t i = 0; i < entries->size(); ++i) {
    const PlayEntry& entry = (*entries)[i];
    const RunOptions entry_run = entry.Run(run);
    HeadlessHost host(entry_run.keys, entry_run.clock);
    host.SetVesaAvailable(!entry_run.no_vesa);
#ifdef KOBRIX_HAVE_OPENMPT
    ProbedSilence music;
#else
    SilentMusic music;
#endif
    if (trace.active()) trace.Event(0, "round " + std::to_string(i + 1) + " " + PathText(entry.data_dir));
    Machine machine(host, &trace, entry.data_dir, music);
    machine.report = entry.report;
    out = RunProgram(machine);
    if (out.code != 0) {
      failed = out.code;
      std::fprintf(stderr, "kobrix: %s: the show ended with %d\n", entry.Name().c_str(), out.code);
    }
    if (EndSignal() || i + 1 == entries->size()) break;
    // Each entry's credit line, as each run prints it; the last one's goes with the run's end.
    if (const std::string error = WriteRunOutput(out); !error.empty()) {
      return ExitCode(failed, {trace_file.Close(), error});
    }
  }
  out.code = failed;
  return EndRun(out, trace_file);
}

}  // namespace

int RunHeadless(const RunOptions& run, const HeadlessOptions& outputs) {
  if (!run.playlist.empty()) return RunList(run);
  VirtualRunFiles files;
  if (!files.Open(run, outputs)) return 2;
  HeadlessHost host(run.keys, run.clock);
  files.SetUp(host, run, outputs);
  // A key script that runs dry at a wait for a key ends the run on a held picture.
  if (outputs.hold) host.SetHoldWhenKeysRunDry(*outputs.hold);
  SilentMusic silent;
  MusicBackend* music = &silent;
#ifdef KOBRIX_HAVE_OPENMPT
  WavMusic wav(run.interpolation, outputs.audio_rate);
  wav.SetVolume(run.volume);
  ProbedSilence probed;
  music = &probed;
  if (!outputs.audio_file.empty()) {
    std::string error;
    if (!wav.Open(outputs.audio_file, error)) {
      std::fprintf(stderr, "kobrix: %s\n", error.c_str());
      return 2;
    }
    music = &wav;
    if (run.loudness) {
      // The gain is one for the whole show: a first run without outputs tells what its music does.
      MusicPlanner planner;
      planner.plan.end = ShowLength(run, files.report, host.HoldWhenKeysRunDry(), host.LastScreenHold(), &planner);
      const auto gain =
          LoudnessGainForRun(planner.plan, run.interpolation, outputs.audio_rate, run.volume, *run.loudness);
      if (!gain) return 2;
      wav.SetGain(gain->linear());
    }
  }
#else
  if (!outputs.audio_file.empty()) {
    std::fprintf(stderr, "kobrix: this build has no module player; run without --audio\n");
    return 2;
  }
#endif
  Machine machine(host, &files.trace, run.data_dir, *music);
  machine.report = files.report;
  const RunOutcome out = RunProgram(machine);
  // The audio runs on to the time the show ended.
  std::string audio_error;
#ifdef KOBRIX_HAVE_OPENMPT
  if (!outputs.audio_file.empty()) wav.Finish(host.Now(), audio_error);
#endif
  return EndRun(out, files.trace_file, {host.dump_error(), audio_error, files.text_files.Close(host.Now())});
}

}  // namespace kobrix
