// The show in a window, with music when there is an audio device.
#include <SDL2/SDL.h>

#include <cstdio>
#include <memory>

#include "host/data_notice.h"
#include "host/end_signal.h"
#include "host/run.h"
#include "host/run_io.h"
#include "host/sdl_host.h"
#ifdef KOBRIX_HAVE_OPENMPT
#include "host/sdl_audio.h"
#endif

namespace kobrix {

int RunInWindow(const Options& options) {
  // Our own handlers tell Ctrl+C (130) and a kill (143) from a closed window (0).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  InstallEndSignals();
  TraceFile trace_file;
  Trace trace;
  if (!OpenTrace(options.trace_file, trace_file, trace)) return 2;
  if (const std::string notice = DataDirNotice(options.data_dir); !notice.empty()) {
    std::fprintf(stderr, "%s\n", notice.c_str());
  }
  std::string error;
  std::unique_ptr<SdlHost> host = SdlHost::Create(options, error);
  if (!host) {
    std::fprintf(stderr, "kobrix: cannot open a window (%s); run with --headless to play the show without one\n",
                 error.c_str());
    SDL_Quit();
    return 2;
  }
  RunOutcome out;
  {
#ifdef KOBRIX_HAVE_OPENMPT
    SdlMusic music(options.interpolation);
#else
    SilentMusic music;
#endif
    Machine machine(*host, &trace, options.data_dir, music);
    out = RunProgram(machine);
    // A closed window or a signal ends the run wherever it is, perhaps with
    // music playing: silence it and close the device before the window goes.
#ifdef KOBRIX_HAVE_OPENMPT
    music.Close();
#endif
  }
  host.reset();
  SDL_Quit();
  WriteRunOutput(out);
  return out.code;
}

}  // namespace kobrix
