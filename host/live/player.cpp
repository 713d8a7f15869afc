/*
 * Runs the show in a loop: a thrown LiveJump starts it again after begin_replay, and a normal
 * return ends it.
 */
#include "host/live/player.h"

namespace kobrix {

RunOutcome PlayLive(std::optional<LiveJump> first, const std::function<void(const LiveJump&)>& begin_replay,
                    const std::function<RunOutcome()>& run_show) {
  std::optional<LiveJump> jump = std::move(first);
  for (;;) {
    if (jump) begin_replay(*jump);
    try {
      return run_show();
    } catch (const LiveJump& j) {
      jump = j;
    }
  }
}

}  // namespace kobrix
