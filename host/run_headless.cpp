/*
 * Chooses how the show is run, and plays it on the virtual clock when no window or capture is
 * wanted. RunHeadless opens the trace and any audio file first, plays the show to its end on a
 * HeadlessHost, and only then completes the audio and prints the show's text and the errors.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/trace.h"
#include "host/headless_host.h"
#include "host/run.h"
#include "show/program.h"
#ifdef KOBRIX_HAVE_OPENMPT
#include "host/wav_music.h"
#endif

namespace kobrix {

int RunWithOptions(const Options& options) {
  // Tested first, so a capture file decides the matter whether or not headless is set.
  if (!options.capture_file.empty()) return RunCapture(options);
  return options.headless ? RunHeadless(options) : RunInWindow(options);
}

int RunHeadless(const Options& options) {
  Trace trace;
  if (!options.trace_file.empty() && !trace.Open(options.trace_file)) {
    std::fprintf(stderr, "kobrix: cannot write trace %s: %s\n", options.trace_file.c_str(), std::strerror(errno));
    return 2;
  }
  if (!options.dump_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.dump_dir, ec);
  }
  HeadlessHost host(options.keys, options.clock);
  host.SetVesaAvailable(!options.no_vesa);
  if (!options.dump_frames.empty()) host.DumpFrames(options.dump_dir, options.dump_frames);
  SilentMusic silent;
  // Points at one of this function's own music objects, which must all live until RunProgram has
  // returned.
  MusicBackend* music = &silent;
#ifdef KOBRIX_HAVE_OPENMPT
  WavMusic wav(options.interpolation, options.audio_rate);
  ProbedSilence probed(options.interpolation);
  music = &probed;
  if (!options.audio_file.empty()) {
    std::string error;
    // Opened before the show, so a file that cannot be used ends the run at once.
    if (!wav.Open(options.audio_file, error)) {
      std::fprintf(stderr, "kobrix: %s\n", error.c_str());
      return 2;
    }
    music = &wav;
  }
#else
  if (!options.audio_file.empty()) {
    std::fprintf(stderr, "kobrix: this build has no module player; run without --audio\n");
    return 2;
  }
#endif
  Machine machine(host, &trace, options.data_dir, *music);
  const RunOutcome out = RunProgram(machine);
  // The audio runs on to the time the show ended.
  std::string audio_error;
#ifdef KOBRIX_HAVE_OPENMPT
  // The same test as at Open, so Finish is called only on a file that was opened.
  if (!options.audio_file.empty()) wav.Finish(host.Now(), audio_error);
#endif
  std::fputs(out.stdout_text.c_str(), stdout);
  std::fflush(stdout);
  if (!out.stderr_text.empty()) std::fprintf(stderr, "%s\n", out.stderr_text.c_str());
  if (!host.dump_error().empty()) std::fprintf(stderr, "kobrix: %s\n", host.dump_error().c_str());
  if (!audio_error.empty()) {
    std::fprintf(stderr, "kobrix: %s\n", audio_error.c_str());
    // Failed audio turns a show code of 0 into 2, while a show that ended with 1 still returns 1.
    if (out.code == 0) return 2;
  }
  return out.code;
}

}  // namespace kobrix
