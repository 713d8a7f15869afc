// Ramps of the report's built-in colour table that the background and the
// photos draw with, each from dark to light.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kobrix::data {

using Ramp = std::span<const uint8_t>;

inline constexpr uint8_t kLavenderRamp[] = {207, 206, 205, 204, 203, 202, 201, 200,
                                            199, 198, 197, 196, 195, 194, 193, 192};
inline constexpr uint8_t kTealRamp[] = {156, 155, 154, 153, 152, 151, 150, 149, 148, 147, 146, 145};
inline constexpr uint8_t kPinkRamp[] = {167, 166, 165, 164, 163, 162, 161, 160, 159};
inline constexpr uint8_t kGoldRamp[] = {171, 170, 169, 168};
inline constexpr uint8_t kPurpleRamp[] = {183, 182, 181, 180, 179, 178, 177, 176, 175, 174,
                                          173, 172, 185, 186, 187, 188, 189, 190, 191};
inline constexpr uint8_t kVioletRamp[] = {17, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
inline constexpr uint8_t kNightRamp[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kWhite = 255;

// Level 0..255 of a ramp.
inline uint8_t Shade(Ramp r, int level) {
  if (level < 0) level = 0;
  if (level > 255) level = 255;
  return r[static_cast<size_t>(level) * r.size() / 256];
}

}  // namespace kobrix::data
