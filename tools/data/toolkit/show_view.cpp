/*
 * Turns archive bytes into one-byte pixels and stored palettes into display colours; the functions
 * share no state. A picture always comes back full size, with zeros standing in for missing bytes.
 * An animation instead stops at the first frame that is cut short, keeping the frames before it
 * and giving the reason in `problem`.
 */
#include "tools/data/toolkit/show_view.h"

#include <algorithm>

#include "tools/data/common/pcx.h"

namespace kobrix::data {

std::vector<uint8_t> DrawRleRecord(std::span<const uint8_t> archive, size_t start) {
  std::vector<uint8_t> pixels(kPcxPixels, 0);
  size_t at = start;
  auto next = [&]() -> uint8_t { return at < archive.size() ? archive[at++] : (++at, uint8_t{0}); };
  size_t p = 0;
  while (p < pixels.size()) {
    uint8_t value = next();
    size_t count = 1;
    // 197 then 7 gives five pixels of 7; 192 gives a run of zero, which uses two bytes and draws
    // nothing.
    if (value >= 192) {
      count = value & 63u;
      value = next();
    }
    for (size_t k = 0; k < count && p < pixels.size(); ++k) pixels[p++] = value;
  }
  return pixels;
}

Rgb8Palette ShownRlePalette(std::span<const uint8_t, 768> stored) {
  Rgb8Palette out;
  for (int i = 0; i < 768; ++i) out[i] = DacTo8Bit(static_cast<uint8_t>(stored[i] >> 2));
  return out;
}

DrawnAnimation DrawAnimation(std::span<const uint8_t> archive, int64_t offset) {
  const auto size = static_cast<int64_t>(archive.size());
  DrawnAnimation out;
  if (offset >= size) {
    out.problem = "the file ends before its count byte (offset " + std::to_string(offset) + ")";
    out.end = size;
    return out;
  }
  out.declared = archive[static_cast<size_t>(offset)] + 1;
  int64_t at = offset + 1;
  // Entries a short frame does not set keep the frame before's (the show
  // would show whatever its buffer held).
  std::array<uint8_t, 2 * kMaxFrameBytes + 2> entries{};
  for (int f = 0; f < out.declared; ++f) {
    if (at + 2 > size) {
      out.problem = "the file ends in the length of frame " + std::to_string(f + 1);
      break;
    }
    // The first byte counts 255s, not 256s: 2 and 10 give 520.
    const int length = archive[static_cast<size_t>(at)] * 255 + archive[static_cast<size_t>(at) + 1];
    const int kept = std::min(length, kMaxFrameBytes);
    if (at + 2 + kept > size) {
      out.problem = "the file ends in frame " + std::to_string(f + 1);
      break;
    }
    const uint8_t* data = archive.data() + at + 2;
    // One step past the data writes a zero byte, clearing two more entries; the array's two spare
    // places hold it after a longest frame.
    for (int k = 0; k <= kept; ++k) {
      const uint8_t b = k < kept ? data[k] : 0;
      entries[2 * k] = b >> 4;
      entries[2 * k + 1] = b & 15;
    }
    // Skips the full stored length, even where `kept` cut it, so `at` can pass the end.
    at += 2 + length;
    std::vector<uint8_t>& frame = out.frames.emplace_back(kWindowWidth * kWindowHeight);
    unsigned previous = 0;
    for (int i = 0; i < kWindowHeight; ++i) {
      uint8_t* row = frame.data() + i * kWindowWidth;
      for (int j = 0; j < kFrameWidth; ++j) {
        const unsigned v = entries[i * kFrameWidth + j];
        row[2 * j + 1] = static_cast<uint8_t>(v);
        // After 4, a 9 draws 6 and 9. `previous` carries over from row to row.
        row[2 * j] = static_cast<uint8_t>((previous + v) / 2);
        previous = v;
      }
    }
  }
  out.end = std::min(at, size);
  return out;
}

}  // namespace kobrix::data
