/*
 * Lays a Song out as the bytes of a MOD file. Write fills a zeroed header in place at fixed
 * offsets, then appends the patterns and after them the sample data, in the order the song holds
 * them. The file has no table of positions: a reader finds the samples from the pattern count and
 * the lengths in the header, so both must agree with what is appended.
 */
#include "tools/data/music/format.h"

#include <algorithm>

namespace kobrix::data::mod {

namespace {

// Three octaves of twelve notes; a smaller period is a higher pitch, and an octave halves it (856,
// 428, 214).
constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Longer names are cut at width and then have no terminator; shorter ones keep the header's zeros
// behind them.
void PutName(std::vector<uint8_t>& out, size_t at, const std::string& name, size_t width) {
  for (size_t i = 0; i < width && i < name.size(); ++i) out[at + i] = static_cast<uint8_t>(name[i]);
}

// MOD words are big-endian.
void PutWord(std::vector<uint8_t>& out, size_t at, int words) {
  out[at] = static_cast<uint8_t>(words >> 8);
  out[at + 1] = static_cast<uint8_t>(words & 0xFF);
}

}  // namespace

int Period(int note) { return kPeriods[std::clamp(note, 0, 35)]; }

std::vector<uint8_t> Write(const Song& song) {
  std::vector<uint8_t> out(kHeaderBytes, 0);
  PutName(out, 0, song.title, 20);
  for (size_t i = 0; i < song.samples.size() && i < kMaxSamples; ++i) {
    const Sample& s = song.samples[i];
    const size_t at = 20 + 30 * i;
    PutName(out, at, s.name, 22);
    // Lengths count words, rounded up: 5 bytes give 3 words, matching the zero byte appended below
    // after odd data.
    PutWord(out, at + 22, static_cast<int>((s.data.size() + 1) / 2));
    out[at + 24] = 0;  // finetune
    out[at + 25] = static_cast<uint8_t>(std::clamp(s.volume, 0, 64));
    if (s.loop_length > 2) {
      PutWord(out, at + 26, s.loop_start / 2);
      PutWord(out, at + 28, s.loop_length / 2);
    } else {
      // A sample without a loop is written as start 0, length one word.
      PutWord(out, at + 26, 0);
      PutWord(out, at + 28, 1);
    }
  }
  out[950] = static_cast<uint8_t>(song.order.size());
  out[951] = 127;
  for (size_t i = 0; i < song.order.size() && i < 128; ++i) out[952 + i] = static_cast<uint8_t>(song.order[i]);
  for (int i = 0; i < 4; ++i) out[kSignatureOffset + i] = static_cast<uint8_t>(song.signature[i]);

  for (const Pattern& p : song.patterns) {
    for (const Cell& c : p.cells) {
      const int period = c.note < 0 ? 0 : Period(c.note);
      // The sample number is split over two bytes around the 12-bit period. Sample 17 (0x11) with
      // note 12 (period 428 = 0x1AC) gives 0x11, 0xAC, then 0x10 plus the effect.
      out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (period >> 8)));
      out.push_back(static_cast<uint8_t>(period & 0xFF));
      out.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
      out.push_back(static_cast<uint8_t>(c.param));
    }
  }
  for (const Sample& s : song.samples) {
    for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
    if (s.data.size() % 2) out.push_back(0);
  }
  return out;
}

}  // namespace kobrix::data::mod
