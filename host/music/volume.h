// The music's loudness in percent, the same wherever it is played: the
// window's device, a capture's sound and a headless run's WAV file.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace kobrix {

inline void ApplyVolume(std::span<int16_t> samples, int percent) {
  if (percent == 100) return;
  for (int16_t& x : samples) x = static_cast<int16_t>(x * percent / 100);
}

// --loudness: one gain for the whole sound, after the volume. The gain is
// chosen so that the true peak stays below full scale; the clamp only guards.
inline void ApplyGain(std::span<int16_t> samples, double gain) {
  if (gain == 1.0) return;
  for (int16_t& x : samples) x = static_cast<int16_t>(std::clamp(std::lround(x * gain), -32768L, 32767L));
}

}  // namespace kobrix
