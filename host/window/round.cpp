// The window's rounds: the show run again in the same window, each time as a
// fresh run, for a loop or a playlist.
#include <SDL2/SDL.h>

#include "host/window/host.h"

namespace kobrix {

void WindowHost::End(ProgramExit exit) {
  ending_ = exit;
  throw exit;
}

void WindowHost::StartLoop() {
  loop_ = true;
  SDL_ShowCursor(SDL_DISABLE);
  SDL_DisableScreenSaver();
}

void WindowHost::BeginRound(const RunOptions& run) {
  schedule_.clear();
  for (const ScriptedKey& k : run.keys) schedule_.push_back({k.time, k.code, false});
  next_key_ = 0;
  vesa_ = !run.no_vesa;
  time_of_day_at_start_ = run.clock_given ? run.clock : LocalTimeOfDay();
  now_ = sleeping_to_ = 0;
  still_until_ = -1;
  catching_up_ = false;
  origin_ = std::chrono::steady_clock::now();
  replay_ = Replay();
  paused_ = false;
  drop_text_ = false;
  show_over_ = false;
  not_there_.clear();
  // The first frame of the round is converted whole, whatever the last one showed.
  blink_.Invalidate();
  window_dirty_ = true;
}

}  // namespace kobrix
