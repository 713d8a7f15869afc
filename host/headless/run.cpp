#include <cstdio>
#include <string>

#include "host/run/virtual_host.h"
#include "host/headless/run.h"
#include "host/run/outputs.h"
#ifdef KOBRIX_HAVE_OPENMPT
#include "host/music/wav.h"
#endif

namespace kobrix {

int RunHeadless(const RunOptions& run, const HeadlessOptions& outputs) {
  TraceFile trace_file;
  Trace trace;
  std::shared_ptr<const ReportScript> report;
  if (!StartRun(run.trace_file, run.data_dir, trace_file, trace, report) || !MakeDumpDir(outputs.dump_dir)) {
    return 2;
  }
  ShowTextFiles text_files;
  if (!text_files.Open(outputs.subtitles_file, outputs.chapters_file)) return 2;
  HeadlessHost host(run.keys, run.clock);
  host.CollectShowText(&text_files.text());
  host.SetVesaAvailable(!run.no_vesa);
  if (!outputs.dump_frames.empty()) host.DumpFrames(outputs.dump_dir, outputs.dump_frames);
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
  }
#else
  if (!outputs.audio_file.empty()) {
    std::fprintf(stderr, "kobrix: this build has no module player; run without --audio\n");
    return 2;
  }
#endif
  Machine machine(host, &trace, run.data_dir, *music);
  machine.report = report;
  const RunOutcome out = RunProgram(machine);
  // The audio runs on to the time the show ended.
  std::string audio_error;
#ifdef KOBRIX_HAVE_OPENMPT
  if (!outputs.audio_file.empty()) wav.Finish(host.Now(), audio_error);
#endif
  return EndRun(out, trace_file, {host.dump_error(), audio_error, text_files.Close(host.Now())});
}

}  // namespace kobrix
