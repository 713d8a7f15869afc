/*
 * Records a run's starts and stops as timed cues, and later plays them in order on a TimedMusic.
 */
#include "host/music/plan.h"

#include <string>

#include "host/music/looping_module.h"
#include "host/music/timed.h"

namespace kobrix {

bool MusicPlanner::Start(const std::filesystem::path& module, Ticks now) {
  std::string error;
  const bool plays = LoopingModule::Probe(module, error);
  plan.cues.push_back({now, module, plays});
  return plays;
}

void PlayPlan(const MusicPlan& plan, TimedMusic& music) {
  for (const MusicCue& cue : plan.cues) {
    if (cue.module.empty()) {
      music.Stop(cue.at);
    } else if (cue.plays) {
      music.Start(cue.module, cue.at);
    } else {
      // Ends the module before it, as a failed load in Start would.
      music.Stop(cue.at);
    }
  }
  // Cues render just up to their own tick; this adds the tail.
  music.RenderTo(plan.end);
}

}  // namespace kobrix
