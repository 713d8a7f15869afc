// The colour table's 6-bit components as the 8-bit ones of a modern picture,
// for every host and output (window, PNG, video): 0 is 0, 63 is 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kobrix {

// Components scale as (c * 255 + 31) / 63; the two bits above 6 are ignored.
constexpr uint8_t DacTo8Bit(uint8_t c) { return static_cast<uint8_t>(((c & 63) * 255 + 31) / 63); }
static_assert(DacTo8Bit(0) == 0 && DacTo8Bit(32) == 130 && DacTo8Bit(63) == 255 && DacTo8Bit(64 + 63) == 255);

// Back again: the inverse of DacTo8Bit, and the nearest 6-bit value for any other.
constexpr uint8_t DacFrom8Bit(uint8_t c) { return static_cast<uint8_t>((c * 63 + 127) / 255); }

// Entry n of a 768-byte colour table as 0xRRGGBB.
constexpr uint32_t DacToRgb(std::span<const uint8_t> colours, size_t n) {
  return static_cast<uint32_t>(DacTo8Bit(colours[3 * n])) << 16 |
         static_cast<uint32_t>(DacTo8Bit(colours[3 * n + 1])) << 8 | DacTo8Bit(colours[3 * n + 2]);
}

}  // namespace kobrix
