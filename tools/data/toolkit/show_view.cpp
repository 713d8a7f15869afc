#include "tools/data/toolkit/show_view.h"

#include <algorithm>
#include <cstring>

#include "display/byte_words.h"
#include "tools/data/common/pcx.h"

namespace kobrix::data {
std::vector<uint8_t> DrawRleRecord(std::span<const uint8_t> archive, size_t start) {
  std::vector<uint8_t> pixels;
  DrawRleRecord(archive, start, pixels);
  return pixels;
}

void DrawRleRecord(std::span<const uint8_t> archive, size_t start, std::vector<uint8_t>& pixels) {
  pixels.resize(kPcxPixels);
  const uint8_t* at = archive.data() + std::min(start, archive.size());
  const uint8_t* const end = archive.data() + archive.size();
  uint8_t* const out = pixels.data();
  const size_t total = pixels.size();
  size_t p = 0;
  // A code at a time; past the end of the archive every byte is a literal 0.
  while (p < total && at != end) {
    const uint8_t value = *at++;
    if (value < 192) {
      out[p++] = value;
      continue;
    }
    const size_t count = std::min<size_t>(value & 63u, total - p);
    const uint8_t fill = at != end ? *at++ : 0;
    if (total - p >= 64) {
      // Eight words, not a call per run: a picture is tens of thousands of
      // runs of at most 63. What lies past the run is written again by the
      // codes after it (or the zeros at the end), as every pixel is.
      const uint64_t word = fill * 0x0101010101010101ull;
      for (int k = 0; k < 8; ++k) std::memcpy(out + p + 8 * k, &word, 8);
    } else {
      std::memset(out + p, fill, count);
    }
    p += count;
  }
  std::memset(out + p, 0, total - p);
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
    const int length = archive[static_cast<size_t>(at)] * 255 + archive[static_cast<size_t>(at) + 1];
    const int kept = std::min(length, kMaxFrameBytes);
    if (at + 2 + kept > size) {
      out.problem = "the file ends in frame " + std::to_string(f + 1);
      break;
    }
    const uint8_t* data = archive.data() + at + 2;
    // The frame's bytes, then a zero byte; only the first kFramePixels
    // entries are drawn.
    const int unpacked = std::min(kept, (kFramePixels + 1) / 2);
    // Eight at a step where the words are little-endian: a frame may take two
    // bytes of the file and an archive thousands of frames, and in a checked
    // build each index is tested.
    int k = 0;
    if constexpr (kByteWords) {
      for (; k + 8 <= unpacked; k += 8) {
        const uint64_t d = LoadWord(data + k);
        InterleaveWords((d >> 4) & 0x0F0F0F0F0F0F0F0Full, d & 0x0F0F0F0F0F0F0F0Full, entries.data() + 2 * k);
      }
    }
    for (; k < unpacked; ++k) {
      entries[2 * k] = data[k] >> 4;
      entries[2 * k + 1] = data[k] & 15;
    }
    entries[2 * unpacked] = 0;
    entries[2 * unpacked + 1] = 0;
    at += 2 + length;
    // The rows end to end: stored entry k is column 2k + 1 of the window, and
    // the column before it the average of entry k and the one before (0
    // before the first), across the rows' ends as the show draws it.
    std::vector<uint8_t>& frame = out.frames.emplace_back(kWindowWidth * kWindowHeight);
    uint8_t* pixel = frame.data();
    const uint8_t* entry = entries.data();
    pixel[0] = entry[0] / 2;
    pixel[1] = entry[0];
    int j = 1;
    if constexpr (kByteWords) {
      for (; j + 8 <= kFramePixels; j += 8) {
        const uint64_t e = LoadWord(entry + j);
        InterleaveWords(HalfSums(LoadWord(entry + j - 1), e), e, pixel + 2 * j);
      }
    }
    for (; j < kFramePixels; ++j) {
      pixel[2 * j] = static_cast<uint8_t>((entry[j - 1] + entry[j]) / 2);
      pixel[2 * j + 1] = entry[j];
    }
  }
  out.end = std::min(at, size);
  return out;
}

}  // namespace kobrix::data
