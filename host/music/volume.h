// The music's loudness in percent, the same wherever it is played: the
// window's device, a capture's sound and a headless run's WAV file.
#pragma once

#include <cstdint>
#include <span>

namespace kobrix {

inline void ApplyVolume(std::span<int16_t> samples, int percent) {
  if (percent == 100) return;
  for (int16_t& x : samples) x = static_cast<int16_t>(x * percent / 100);
}

}  // namespace kobrix
