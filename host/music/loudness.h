// The show's sound measured to EBU R128 (libebur128): its integrated
// loudness, loudness range and true peak; and --loudness, one gain for the
// whole show that brings it to a target without its true peak passing
// -1 dBTP. The sound is measured from the run's music plan before it is
// written, so the gain is known from its first sample on.
#pragma once

#include <optional>
#include <string>

#include "host/music/plan.h"

namespace kobrix {

// The highest true peak --loudness lets the sound reach.
inline constexpr double kLoudnessPeakCeiling = -1.0;  // dBTP

struct Loudness {
  double integrated = 0;  // LUFS; -HUGE_VAL for silence
  double range = 0;       // LU
  double true_peak = 0;   // dBTP, the louder channel's; -HUGE_VAL for silence
};

// Whether this build measures loudness (it links libebur128).
bool CanMeasureLoudness();

// Renders the plan as the run writes its sound (at rate samples a second,
// volume percent, times gain) and measures it; false with the reason in error.
bool MeasureLoudness(const MusicPlan& plan, const std::string& interpolation, int rate, int volume, double gain,
                     Loudness& out, std::string& error);

struct LoudnessGain {
  double db = 0;        // the gain to apply
  bool capped = false;  // the true peak kept it below the target
  double linear() const;
};
// The gain that brings the measured sound to target LUFS, at most as much as
// keeps its true peak at kLoudnessPeakCeiling. A silent show keeps gain 0 dB.
LoudnessGain GainFor(const Loudness& measured, double target);

// What a run with --loudness target applies: the gain, measured from the
// plan; says on stderr when the sound stays quieter than asked. nullopt (said
// why on stderr) when it cannot be measured.
std::optional<LoudnessGain> LoudnessGainForRun(const MusicPlan& plan, const std::string& interpolation, int rate,
                                               int volume, double target);

// "-14.0 LUFS" and the like, for messages, the manifest and the README.
std::string DecibelText(double value, const char* unit);

}  // namespace kobrix
