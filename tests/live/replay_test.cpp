// The rules of the live player that the window and the page share, on the
// parts of a run as the show announces them.
#include "host/live/replay.h"

#include <gtest/gtest.h>

#include "host/live/player.h"
#include "show/report_script.h"

namespace kobrix {
namespace {

// Drives Replay by hand, with no show running: PlayParts feeds it the parts of a made-up run
// through OnPart, and the tests then ask for jumps or step the clock with At. A jump goes through
// Begin, then the announcements from the menu onwards again, then At, which tells whether the run
// is still replaying or goes live. The last test covers PlayLive, which starts the run over for
// each jump.
constexpr Ticks kS = kTicksPerSecond;

ShowEvent Part(int number, PartKind kind, int scene = 0, std::string title = "") {
  ShowEvent e;
  e.kind = ShowEvent::Kind::Part;
  e.part = number;
  e.part_kind = kind;
  e.scene = scene;
  e.text = title.empty() ? "part " + std::to_string(number) : title;
  return e;
}

// A run's parts: the menu at 0, the opening at 5 s, scenes 1 and 2 at 20 s
// and 40 s, the closing at 60 s, the credits at 80 s.
void PlayParts(Replay& r, Ticks until = 1000 * kS) {
  // Kept in order of time, since the loop stops at the first part past `until`; a part exactly at
  // `until` is still announced.
  const std::pair<ShowEvent, Ticks> parts[] = {
      {Part(0, PartKind::Menu), 0},           {Part(1, PartKind::Opening), 5 * kS},
      {Part(2, PartKind::Scene, 1), 20 * kS}, {Part(3, PartKind::Scene, 2, "Scene 2: the hall"), 40 * kS},
      {Part(4, PartKind::Closing), 60 * kS},  {Part(5, PartKind::Credits), 80 * kS}};
  for (const auto& [event, at] : parts) {
    if (at > until) break;
    r.OnPart(event, at);
  }
}

// A skip moves 10 s: 2 s becomes 12 s, 55 s becomes 45 s. From 7 s it would reach -3 s, inside the
// menu, so it stops at the opening's start, 5 s. Part back depends on how far into the part the
// run is: 5 s in gives the part's own start, 2 s in the part before.
TEST(Replay, JumpsNeverGoBackIntoTheMenu) {
  const struct {
    const char* where;
    Ticks until, now;
    JumpKind kind;
    // For the next part this is only where the search starts, as the part's own time is not known
    // until it is announced.
    std::optional<Ticks> target;  // none: no jump
    int part;                     // the part sought, -1 for a time
  } cases[] = {
      {"ahead in the menu", 0, 2 * kS, JumpKind::kSkipAhead, 12 * kS, -1},
      {"back in the menu", 0, 2 * kS, JumpKind::kSkipBack, std::nullopt, -1},
      {"part back in the menu", 0, 2 * kS, JumpKind::kPartBack, std::nullopt, -1},
      {"back early in the opening: its start", 5 * kS, 7 * kS, JumpKind::kSkipBack, 5 * kS, -1},
      {"back in a scene", 40 * kS, 55 * kS, JumpKind::kSkipBack, 45 * kS, -1},
      {"part back early in the opening: the opening", 5 * kS, 6 * kS, JumpKind::kPartBack, 5 * kS, 1},
      {"part back late in a scene: its start", 40 * kS, 45 * kS, JumpKind::kPartBack, 40 * kS, 3},
      {"part back early in a scene: the one before", 40 * kS, 42 * kS, JumpKind::kPartBack, 20 * kS, 2},
      {"next part: from now", 20 * kS, 25 * kS, JumpKind::kNextPart, 25 * kS, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Replay r;
    PlayParts(r, c.until);
    const Replay::Asked asked = r.Ask(c.kind, c.now, false);
    ASSERT_EQ(asked.jump.has_value(), c.target.has_value());
    // With no jump there is nothing to dereference below.
    if (!c.target) continue;
    EXPECT_EQ(asked.jump->target, *c.target);
    EXPECT_EQ(asked.jump->part ? asked.jump->part->part : -1, c.part);
  }
  // Until a first part is announced, even a skip ahead is refused.
  Replay before_menu;
  EXPECT_FALSE(before_menu.Ask(JumpKind::kSkipAhead, 0, false).jump);
  Replay at_end;
  PlayParts(at_end);
  const Replay::Asked last = at_end.Ask(JumpKind::kNextPart, 85 * kS, true);
  EXPECT_FALSE(last.jump);
  EXPECT_EQ(last.refusal, "the credit screen is the last part");
  // The last argument of Ask, whether the player is paused, travels with the jump.
  EXPECT_TRUE(at_end.Ask(JumpKind::kSkipBack, 85 * kS, true).jump->paused);
}

TEST(Replay, GoesLiveAtTheTargetOrThePartSought) {
  Replay r;
  EXPECT_EQ(r.At(kS), Replay::Wait::kLive);
  r.Begin(LiveJump{-5 * kS, false, std::nullopt});  // clamped at the start
  // The target's own tick still counts as replayed; the run goes live one tick later, yet landed()
  // gives the target.
  EXPECT_EQ(r.At(0), Replay::Wait::kReplayed);
  EXPECT_EQ(r.At(1), Replay::Wait::kGoLive);
  EXPECT_EQ(r.landed(), 0);

  r.Begin(LiveJump{30 * kS, true, std::nullopt});
  // Frames are not wanted 20 s short of the target, but are one tick short of it.
  EXPECT_FALSE(r.WantsFrame(10 * kS));
  EXPECT_TRUE(r.WantsFrame(30 * kS - 1));
  EXPECT_EQ(r.At(30 * kS), Replay::Wait::kReplayed);
  EXPECT_EQ(r.At(30 * kS + 1), Replay::Wait::kGoLive);
  EXPECT_EQ(r.landed(), 30 * kS);
  EXPECT_TRUE(r.lands_paused());

  // scene:2 lands on its first frame.
  r.Begin(JumpTo(StartPoint{StartPoint::Kind::Scene, 0, 2}));
  // The same Replay takes the parts from the menu again, as a restarted run would announce them;
  // scene 2 is found at 40 s.
  PlayParts(r, 40 * kS);
  EXPECT_EQ(r.At(40 * kS), Replay::Wait::kReplayed);
  EXPECT_EQ(r.At(40 * kS + 1), Replay::Wait::kGoLive);
  EXPECT_EQ(r.landed(), 40 * kS);
  EXPECT_EQ(r.Where(r.landed()), "0:40.000, Scene 2: the hall");

  // A part the show never reaches (it waits for a key): back to the start point.
  r.Begin(LiveJump{25 * kS, false, PartTarget{3, PartKind::Scene, 0}});
  PlayParts(r, 20 * kS);
  // The search limit counts from the jump's target, 25 s, not from the last part announced.
  EXPECT_EQ(r.At(25 * kS + Replay::kPartSeekLimit + 1), Replay::Wait::kNotThere);
  EXPECT_EQ(r.Fallback().target, 25 * kS);
  // Without a part to seek, the fallback ends at its time and cannot miss again.
  EXPECT_FALSE(r.Fallback().part);
}

// Both jumps ask for more than the run has, so the credits at 80 s end the replay.
TEST(Replay, PastTheEndLandsOnTheLastScreen) {
  for (const LiveJump& jump : {LiveJump{3600 * kS, false, std::nullopt},
                               JumpTo(StartPoint{StartPoint::Kind::Scene, 0, 999})}) {
    Replay r;
    r.Begin(jump);
    PlayParts(r);
    EXPECT_EQ(r.At(80 * kS), Replay::Wait::kReplayed);
    EXPECT_EQ(r.At(81 * kS), Replay::Wait::kGoLive);
    EXPECT_EQ(r.landed(), 80 * kS);
  }
  // A show that ends before its replay does lands where it ended.
  Replay ended;
  ended.Begin(LiveJump{3600 * kS, false, std::nullopt});
  EXPECT_TRUE(ended.Finish(300 * kS));
  EXPECT_EQ(ended.landed(), 300 * kS);
  EXPECT_FALSE(ended.active());
  // Finish reports a landing once; afterwards no replay is active.
  EXPECT_FALSE(ended.Finish(300 * kS));

  ReportScript report;
  report.scenes.resize(37);
  // Scenes count from 1, so 37 is the last one allowed, and an empty text means the start is
  // within the report.
  EXPECT_EQ(StartBeyondReport(StartPoint{StartPoint::Kind::Scene, 0, 38}, report), "the report has 37 scenes");
  EXPECT_EQ(StartBeyondReport(StartPoint{StartPoint::Kind::Scene, 0, 37}, report), "");
  EXPECT_EQ(StartPointText(StartPoint{StartPoint::Kind::Time, 95 * kS + kS / 2, 0}), "95.5");
  EXPECT_EQ(StartPointText(StartPoint{StartPoint::Kind::Closing, 0, 0}), "closing");
}

TEST(PlayLive, RunsAgainForEachJump) {
  std::vector<Ticks> begun;
  int runs = 0;
  const RunOutcome out = PlayLive(
      LiveJump{5 * kS, false, std::nullopt}, [&](const LiveJump& j) { begun.push_back(j.target); },
      [&]() -> RunOutcome {
        // A jump leaves the running show as an exception: runs 1 and 2 throw targets of 10 s and
        // 20 s, and run 3 returns the outcome.
        if (++runs < 3) throw LiveJump{runs * 10 * kS, false, std::nullopt};
        return RunOutcome{7, "", ""};
      });
  EXPECT_EQ(out.code, 7);
  EXPECT_EQ(begun, (std::vector<Ticks>{5 * kS, 10 * kS, 20 * kS}));
}

}  // namespace
}  // namespace kobrix
