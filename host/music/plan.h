// What a run's music does, written down by a first run without outputs
// (ShowLength): every start and stop the show asks for and where the run
// ends. A capture renders its sound track from it, the loudness is measured
// from it before the sound is written, and the archive writes its WAV by it.
#pragma once

#include <filesystem>
#include <vector>

#include "display/music_backend.h"
#include "display/timebase.h"

namespace kobrix {

struct MusicCue {
  Ticks at = 0;
  std::filesystem::path module;  // empty: a stop
  bool plays = false;            // the module loads
  bool entry_end = false;        // a stop where a playlist's entry ends, not the show's own
};

struct MusicPlan {
  std::vector<MusicCue> cues;
  Ticks end = 0;  // where the run ends
};

// The music of the first run: modules are probed, not loaded (the same
// answer, see LoopingModule::Probe).
class MusicPlanner final : public MusicBackend {
 public:
  bool Start(const std::filesystem::path& module, Ticks now) override;
  void Stop(Ticks now) override { plan.cues.push_back({now, {}, false}); }
  MusicPlan plan;
};

class TimedMusic;
// Plays the plan on music (a WAV file, a measurement) up to the plan's end;
// modules that did not load stay silent.
void PlayPlan(const MusicPlan& plan, TimedMusic& music);

}  // namespace kobrix
