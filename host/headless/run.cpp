#include <cstdio>
#include <string>

#include "host/headless/run.h"
#include "host/run/outputs.h"
#include "host/run/virtual_run.h"
#ifdef KOBRIX_HAVE_OPENMPT
#include "host/music/loudness.h"
#include "host/music/plan.h"
#include "host/music/wav.h"
#include "host/run/show_length.h"
#endif

namespace kobrix {

int RunHeadless(const RunOptions& run, const HeadlessOptions& outputs) {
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
