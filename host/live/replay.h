// The replay of a live run and the jumps a viewer makes in it. A live host
// (the window, the page) runs the show again from its start for every jump,
// unpresented and silent, up to the jump's target; this object knows where
// that is, which part is on the screen, when each part began, and what the
// keys that jump may do from there. The hosts keep only their clocks, keys,
// pictures and messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display/show_events.h"
#include "display/timebase.h"
#include "host/live/jump.h"

namespace kobrix {

// The jumps a viewer asks for: Ctrl+Right, Ctrl+Left, Ctrl+PgDn, Ctrl+PgUp.
enum class JumpKind { kSkipAhead, kSkipBack, kNextPart, kPartBack };

class Replay {
 public:
  static constexpr Ticks kSkipStep = 10 * kTicksPerSecond;
  // Within this of a part's start, part-back goes to the part before, as a
  // player's previous-chapter key does.
  static constexpr Ticks kStillAtStart = 3 * kTicksPerSecond;
  // How much of the show a jump to a part replays past its start point before
  // it gives up: the show waits there for a key no one typed.
  static constexpr Ticks kPartSeekLimit = 3600 * kTicksPerSecond;

  // The next run of the show is replayed up to jump.target (never before 0),
  // or with a part to that part's first frame.
  void Begin(const LiveJump& jump);
  bool active() const { return to_.has_value(); }
  // Where a replay would go live now (while active).
  Ticks target() const { return to_.value_or(0); }
  bool lands_paused() const { return lands_paused_; }
  // Replayed, only the frame on the screen at the target is needed: one of the last period's.
  bool WantsFrame(Ticks now) const { return !to_ || now + kPeriodVesa > *to_; }

  // What a wait until t is in a replay.
  enum class Wait {
    kLive,      // not replaying: the host waits on its clock
    kReplayed,  // before the target: the clock moves to t at once
    kGoLive,    // past the target: the replay is over, live from landed()
    kNotThere,  // the part sought never came: say so and throw Fallback()
  };
  Wait At(Ticks t);
  // The show ended while replayed (past its end, on a host that does not hold
  // the last screen): the replay is over at now; whether it was still on.
  bool Finish(Ticks now);
  // Where the last replay went live.
  Ticks landed() const { return landed_; }
  // The jump that lands where the show waits, in place of a part it never reaches.
  LiveJump Fallback() const { return LiveJump{fallback_, lands_paused_, std::nullopt}; }

  // Every part of the run as its first frame is shown.
  void OnPart(const ShowEvent& event, Ticks at);
  int part() const { return part_; }
  PartKind part_kind() const { return part_kind_; }
  const std::string& part_title() const { return part_title_; }
  // "1:36.250, Scene 7: …": where the show is at `at`.
  std::string Where(Ticks at) const;

  // A jump asked for at `now`: the jump, or none with the reason ("" when
  // there is nothing to say, as before the menu's answers).
  struct Asked {
    std::optional<LiveJump> jump;
    std::string refusal;
  };
  Asked Ask(JumpKind kind, Ticks now, bool paused) const;

 private:
  std::optional<Ticks> to_;
  std::optional<PartTarget> seek_;
  Ticks fallback_ = 0;
  Ticks landed_ = 0;
  bool lands_paused_ = false;
  int part_ = -1;
  PartKind part_kind_ = PartKind::Menu;
  std::string part_title_;
  std::vector<Ticks> part_starts_;  // by part number, of this run
};

}  // namespace kobrix
