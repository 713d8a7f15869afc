// The desktop's media controls (host/window/media_remote.h) acting in the
// window as the media keys do.
#include <SDL2/SDL.h>

#include "host/window/host.h"
#include "host/window/media_remote.h"

namespace kobrix {

void WindowHost::OpenRemote() { remote_ = MediaRemote::Connect(); }

void WindowHost::PollRemote() {
  if (!remote_) return;
  MediaRemote::State state;
  state.paused = paused_;
  state.part = replay_.part();
  state.title = replay_.part_title();
  state.position = now_;
  // Muting is reported as volume 0, while volume_ itself keeps its level.
  state.volume = muted_ ? 0 : volume_;
  using A = MediaRemote::Asked;
  // The state was filled in before these requests are carried out, so a pause asked for here is
  // reported by the next poll.
  for (const A asked : remote_->Poll(state)) {
    switch (asked) {
      case A::kPlayPause:
        paused_ = !paused_;
        break;
      case A::kPlay:
        paused_ = false;
        break;
      case A::kPause:
        paused_ = true;
        break;
      case A::kNext:
        AskJump(JumpKind::kNextPart);
        break;
      case A::kPrevious:
        AskJump(JumpKind::kPartBack);
        break;
      case A::kStop:
        // End throws, so control never falls into the next case, and requests still left in the
        // list are dropped.
        End(ProgramExit{0, "", "kobrix: stopped (the desktop's media controls)"});
      case A::kQuit:
        End(ProgramExit{0, "", "kobrix: quit (the desktop's media controls)"});
      case A::kRaise:
        SDL_RaiseWindow(window_);
        break;
    }
  }
}

}  // namespace kobrix
