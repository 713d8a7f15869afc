#include "host/capture/run.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "display/path_text.h"
#include "host/capture/encoder.h"
#include "host/capture/host.h"
#include "host/capture/pass.h"
#include "host/platform/output_file.h"
#include "host/platform/system.h"
#include "host/run/outputs.h"
#include "host/run/show_length.h"
#include "host/run/virtual_run.h"
#include "show/program.h"

namespace kobrix {

int CaptureOnce(const RunOptions& run, const HeadlessOptions& outputs, const CaptureOptions& capture,
                CapturePass& pass) {
  // Ctrl+C or a kill ends the show at its next wait, and the file is completed up to there.
  VirtualRunFiles files;
  if (!files.Open(run, outputs, capture.capture_file)) return 2;
  CaptureFormat format;
  // The options took only a file name that names a container.
  const CaptureContainerFormat* container = ContainerFormatFor(capture.capture_file);
  format.container = container ? container->container : format.container;
  format.width = capture.capture_width;
  format.height = capture.capture_height;
  format.crf = capture.crf;
  format.fps_num = capture.fps_num;
  format.fps_den = capture.fps_den;
#ifdef _SC_PHYS_PAGES
  // A size the machine cannot hold would end in swapping or the OOM killer.
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) {
    const std::string refusal = CaptureMemoryRefusal(format, static_cast<uint64_t>(pages) * static_cast<uint64_t>(page));
    if (!refusal.empty()) {
      std::fprintf(stderr, "kobrix: %s\n", refusal.c_str());
      return 2;
    }
  }
#endif
  // The file appears at its name only when it is complete; a capture that
  // fails removes its own temporary file and nothing else.
  platform::OutputFile file;
  if (const std::string why = file.Open(capture.capture_file); !why.empty()) {
    std::fprintf(stderr, "kobrix: cannot write %s: %s\n", ShownPath(capture.capture_file).c_str(), why.c_str());
    return 2;
  }
  std::string error;
  auto encoder = CaptureEncoder::Open(file.write_path(), format, error, PathFromText(ShownPath(capture.capture_file)));
  if (!encoder) {
    std::fprintf(stderr, "kobrix: %s\n", error.c_str());
    return 2;
  }

  HeadlessHost clock(run.keys, run.clock);
  files.SetUp(clock, run, outputs);
  // A key script that runs dry at a wait for a key ends the recording on a held picture.
  const Ticks hold = outputs.hold.value_or(kCaptureHold);
  clock.SetHoldWhenKeysRunDry(hold);
  // One run without outputs first: how long the show lasts (for the
  // progress line) and what its music does (for the sound track).
  MusicPlanner planner;
  planner.plan.end = ShowLength(run, files.report, hold, CaptureHost::kLastScreenHold, &planner);
  const Ticks length = planner.plan.end;
  pass.plan = planner.plan;
  if (run.loudness) {
    const auto gain = LoudnessGainForRun(planner.plan, run.interpolation, kCaptureSampleRate, run.volume, *run.loudness);
    if (!gain) return 2;
    pass.gain = *gain;
  }
  CaptureMusic music(run.interpolation, *encoder, std::move(planner.plan), run.volume, pass.gain.linear());
  CaptureHost host(clock, *encoder, music, format, run.scale);
  Machine machine(host, &files.trace, run.data_dir, music);
  machine.report = files.report;
  if (pass.progress && platform::StderrIsTerminal()) host.ShowProgress(length, &machine.report_scene);
  RunOutcome out;
  bool finished = false;
  try {
    out = RunProgram(machine);
    finished = host.Finish(clock.Now());
  } catch (const std::exception& e) {
    // A buffer or a thread that the system would not give: the encoder fails
    // first, so that the host's and the music's threads stop before they go.
    encoder->FailFor(e);
  }
  std::string capture_error;
  if (!finished) {
    capture_error = encoder->error();
  } else if (music.diverged()) {
    capture_error = "the show asked for other music than its first run did; the sound track is not the show's";
  } else if (const std::string why = file.Commit(); !why.empty()) {
    capture_error = "cannot write " + ShownPath(capture.capture_file) + ": " + why;
  }
  host.EndProgress(capture_error.empty() ? ShownPath(capture.capture_file) : std::string());
  // A file that could not be completed would not play: only its temporary file was there, and it goes.
  if (!capture_error.empty()) {
    file.Abandon();
  } else if (const std::string notice = encoder->notice(); !notice.empty()) {
    std::fprintf(stderr, "kobrix: %s\n", notice.c_str());
  }
  if (!pass.show_output) {
    out.stdout_text.clear();
    out.stderr_text.clear();
  }
  const std::string dump_error = clock.dump_error(), text_error = files.text_files.Close(clock.Now());
  pass.written = capture_error.empty() && dump_error.empty() && text_error.empty();
  return EndRun(out, files.trace_file, {dump_error, capture_error, text_error});
}

int RunCapture(const RunOptions& run, const HeadlessOptions& outputs, const CaptureOptions& capture) {
  // What the system would not give before the show ran, or after (the files
  // that were being written are gone by here).
  const std::string file = PathText(capture.capture_file);
  try {
    CapturePass pass;
    return CaptureOnce(run, outputs, capture, pass);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "kobrix: cannot write %s: cannot start a thread (%s)\n", file.c_str(),
                 e.code().message().c_str());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kobrix: cannot write %s: out of memory\n", file.c_str());
  }
  return 2;
}

}  // namespace kobrix
