/*
 * Plays the show on a virtual clock while it is encoded into a video file. A HeadlessHost holds
 * the keys and the time, the machine plays on a CaptureHost built over it, and that host and the
 * music share one encoder. The trace and the encoder open before the show, and Finish completes
 * the video after it.
 */
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/trace.h"
#include "host/capture_encoder.h"
#include "host/capture_host.h"
#include "host/headless_host.h"
#include "host/run.h"
#include "show/program.h"

namespace kobrix {
namespace {

// The handler does no more than store into this flag; the host is given its address through
// WatchSignal.
volatile std::sig_atomic_t g_capture_signal = 0;

void OnSignal(int sig) { g_capture_signal = sig; }

}  // namespace

int RunCapture(const Options& options) {
  Trace trace;
  if (!options.trace_file.empty() && !trace.Open(options.trace_file)) {
    std::fprintf(stderr, "kobrix: cannot write trace %s: %s\n", options.trace_file.c_str(), std::strerror(errno));
    return 2;
  }
  if (!options.dump_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.dump_dir, ec);
  }
  CaptureFormat format;
  // A file name that yields no container falls back to MP4.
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
  if (!options.dump_frames.empty()) clock.DumpFrames(options.dump_dir, options.dump_frames);
  CaptureMusic music(options.interpolation, *encoder);
  CaptureHost host(clock, *encoder, music, format, options.scale);
  // isatty returns 1 only for a terminal, so progress stays out of a redirected stderr.
  host.ShowProgress(isatty(STDERR_FILENO) == 1);
  // Ctrl+C or a kill ends the show at its next wait, and the file is completed up to there.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // The empty braces leave sa_flags at 0; without SA_RESTART, a blocking call that the signal
  // interrupts can return instead of resuming.
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  host.WatchSignal(&g_capture_signal);

  Machine machine(host, &trace, options.data_dir, music);
  const RunOutcome out = RunProgram(machine);
  const bool written = host.Finish(clock.Now());
  std::fputs(out.stdout_text.c_str(), stdout);
  std::fflush(stdout);
  // When the file failed, the show's own message is held back and the encoder's error is printed
  // below.
  if (!out.stderr_text.empty() && written) std::fprintf(stderr, "%s\n", out.stderr_text.c_str());
  if (!clock.dump_error().empty()) std::fprintf(stderr, "kobrix: %s\n", clock.dump_error().c_str());
  if (!written) {
    // A file that could not be completed would not play; it goes.
    std::fprintf(stderr, "kobrix: %s\n", encoder->error().c_str());
    // Destroyed after its error has been read but before the removal, so nothing its destructor
    // does can follow the file's deletion.
    encoder.reset();
    std::error_code ec;
    std::filesystem::remove(options.capture_file, ec);
    return 2;
  }
  return out.code;
}

}  // namespace kobrix
