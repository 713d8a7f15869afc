#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/capture/encoder.h"
#include "host/capture/host.h"
#include "host/run/virtual_host.h"
#include "host/capture/run.h"
#include "host/run/outputs.h"
#include "host/run/show_length.h"
#include "show/program.h"

namespace kobrix {

constexpr Ticks kCaptureHoldWhenKeysRunDry = 5 * kTicksPerSecond;

int RunCapture(const Options& options) {
  // Ctrl+C or a kill ends the show at its next wait, and the file is completed up to there.
  TraceFile trace_file;
  Trace trace;
  std::shared_ptr<const ReportScript> report;
  if (!StartRun(options.trace_file, options.data_dir, trace_file, trace, report) || !MakeDumpDir(options.dump_dir)) {
    return 2;
  }
  CaptureFormat format;
  format.container = CaptureContainerFor(options.capture_file).value_or(CaptureContainer::Mp4);
  format.width = options.capture_width;
  format.height = options.capture_height;
  format.crf = options.crf;
  format.fps_num = options.fps_num;
  format.fps_den = options.fps_den;
  std::string error;
  auto encoder = CaptureEncoder::Open(options.capture_file, format, error);
  if (!encoder) {
    std::fprintf(stderr, "kobrix: %s\n", error.c_str());
    return 2;
  }

  HeadlessHost clock(options.keys, options.clock);
  clock.SetVesaAvailable(!options.no_vesa);
  // A key script that runs dry at a wait for a key ends the recording on a held picture.
  const Ticks hold = kCaptureHoldWhenKeysRunDry;
  clock.SetHoldWhenKeysRunDry(hold);
  if (!options.dump_frames.empty()) clock.DumpFrames(options.dump_dir, options.dump_frames);
  CaptureMusic music(options.interpolation, *encoder);
  CaptureHost host(clock, *encoder, music, format, options.scale);
  Machine machine(host, &trace, options.data_dir, music);
  machine.report = report;
  if (isatty(STDERR_FILENO) == 1) host.ShowProgress(ShowLength(options, report, hold), &machine.report_scene);
  const RunOutcome out = RunProgram(machine);
  const bool written = host.Finish(clock.Now());
  if (!written) {
    // A file that could not be completed would not play; it goes.
    std::fprintf(stderr, "kobrix: %s\n", encoder->error().c_str());
    encoder.reset();
    std::error_code ec;
    std::filesystem::remove(options.capture_file, ec);
    return 2;
  }
  WriteRunOutput(out);
  if (!clock.dump_error().empty()) std::fprintf(stderr, "kobrix: %s\n", clock.dump_error().c_str());
  return out.code;
}

}  // namespace kobrix
