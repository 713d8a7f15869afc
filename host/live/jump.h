// A jump in a live run: the show started again from its beginning, replayed
// unseen and unheard up to a time or to a part's first frame, and live from
// there. Thrown from a wait, caught by PlayLive (player.h).
#pragma once

#include <optional>
#include <string>

#include "display/timebase.h"
#include "host/cli/values.h"
#include "host/run/show_text.h"

namespace kobrix {

struct ReportScript;

struct LiveJump {
  Ticks target = 0;
  bool paused = false;  // a jump made while paused lands paused
  // A part to land on: its first frame; target is then where the search for
  // it starts, and where the replay lands when the show never gets there.
  std::optional<PartTarget> part;
};

// The part a start point names; none for a time.
std::optional<PartTarget> StartPart(const StartPoint& start);
// The jump that begins a run at a start point (--start-at, the page's ?t= and ?scene=).
LiveJump JumpTo(const StartPoint& start);
// As --start-at takes it: "95.5", "scene:7", "closing".
std::string StartPointText(const StartPoint& start);
// Why a start point lies beyond the report ("the report has 37 scenes"), or
// "" when the report has it. Such a start lands on the last screen.
std::string StartBeyondReport(const StartPoint& start, const ReportScript& report);

}  // namespace kobrix
