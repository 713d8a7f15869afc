// Bytes eight at a time, for the pixel loops that a checked build slows most
// (each index there is tested): the show's animation frames and extract's.
// Words are little-endian where kByteWords holds; elsewhere the callers keep
// to their byte loops.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kobrix {

inline constexpr bool kByteWords = std::endian::native == std::endian::little;

inline uint64_t LoadWord(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Each byte of x and y: (x + y) / 2, rounded down as the byte loops round it.
inline uint64_t HalfSums(uint64_t x, uint64_t y) { return (x & y) + (((x ^ y) >> 1) & 0x7F7F7F7F7F7F7F7Full); }

// The bytes a0 b0 a1 b1 ... a7 b7 at out, of the words a and b.
inline void InterleaveWords(uint64_t a, uint64_t b, uint8_t* out) {
  const auto spread = [](uint64_t x) {  // bytes 0..3 to bytes 0, 2, 4, 6
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    return (x | x << 8) & 0x00FF00FF00FF00FFull;
  };
  const uint64_t low = spread(a & 0xFFFFFFFFu) | spread(b & 0xFFFFFFFFu) << 8;
  const uint64_t high = spread(a >> 32) | spread(b >> 32) << 8;
  std::memcpy(out, &low, 8);
  std::memcpy(out + 8, &high, 8);
}

}  // namespace kobrix
