// The show's time base: one tick is 1/503500 s, a sixteenth of a VGA scan line
// (31468.75 lines per second). Every interval the show and the display need
// (refresh periods, the retrace, 50 ms, hundredths of a second) is a whole
// number of ticks, so the retrace grid is exact and never drifts.
#pragma once

#include <cstdint>

namespace kobrix {

using Ticks = int64_t;

inline constexpr Ticks kTicksPerSecond = 503500;
inline constexpr Ticks kTicksPerLine = 16;
inline constexpr Ticks kPeriodText = 449 * kTicksPerLine;   // modes 3 and 13h, ~70.086 Hz
inline constexpr Ticks kPeriodVesa = 525 * kTicksPerLine;   // VESA 101h, ~59.94 Hz
inline constexpr Ticks kRetraceLength = 2 * kTicksPerLine;  // the retrace ends each period
inline constexpr Ticks kTicksPerHundredth = kTicksPerSecond / 100;
inline constexpr Ticks kPlayPause = kTicksPerSecond / 20;  // the player's 50 ms

// Microseconds, rounded down.
inline constexpr int64_t TicksToMicros(Ticks t) { return t * 2000 / 1007; }
inline constexpr Ticks NanosToTicks(int64_t ns) { return ns * 1007 / 2000000; }
inline constexpr int64_t TicksToNanos(Ticks t) { return (t * 2000000 + 1006) / 1007; }

}  // namespace kobrix
