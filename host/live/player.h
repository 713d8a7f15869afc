// The run-again loop of a live host: the show plays until it ends; a jump
// thrown from one of its waits starts it again, replayed up to the jump.
#pragma once

#include <functional>
#include <optional>

#include "display/timebase.h"
#include "host/live/jump.h"
#include "show/program.h"

namespace kobrix {

// How long a live run holds its last screen (the credit line) before it
// ends, unless a key comes first: long enough to read it.
inline constexpr Ticks kLiveLastScreenHold = 3 * kTicksPerSecond;

// begin_replay is called with each jump before the show starts again
// (first, when given, before the first run); run_show runs the show once.
RunOutcome PlayLive(std::optional<LiveJump> first, const std::function<void(const LiveJump&)>& begin_replay,
                    const std::function<RunOutcome()>& run_show);

}  // namespace kobrix
