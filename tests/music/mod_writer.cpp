#include "tests/music/mod_writer.h"

#include <cstring>

namespace kobrix::testing {

std::vector<uint8_t> MakeTestModule(const std::string& signature, int channels) {
  constexpr int kSampleWords = 32;  // one 64-byte period of the square wave
  std::vector<uint8_t> m(1084, 0);
  std::memcpy(m.data(), "kobrix test", 11);
  // Sample 1: length and loop in words, big-endian; volume 64.
  uint8_t* s = m.data() + 20;
  s[22] = 0;
  s[23] = kSampleWords;
  s[25] = 64;
  s[28] = 0;
  s[29] = kSampleWords;
  for (int i = 1; i < 31; ++i) m[20 + 30 * i + 29] = 1;  // unused samples: loop length 1 word
  m[950] = 1;    // song length: one position
  m[951] = 127;
  m[952] = 0;    // position 0 plays pattern 0
  std::memcpy(m.data() + 1080, signature.data(), 4);
  // Pattern 0: row 0 strikes sample 1 on every channel at period 428 (C-2).
  std::vector<uint8_t> pattern(64 * static_cast<size_t>(channels) * 4, 0);
  for (int c = 0; c < channels; ++c) {
    uint8_t* cell = pattern.data() + 4 * c;
    const int period = 428 - 20 * c;  // a chord, so the channels do not cancel
    cell[0] = static_cast<uint8_t>(period >> 8);
    cell[1] = static_cast<uint8_t>(period & 0xFF);
    cell[2] = 0x10;  // sample 1, no effect
  }
  m.insert(m.end(), pattern.begin(), pattern.end());
  for (int i = 0; i < 2 * kSampleWords; ++i) m.push_back(i < kSampleWords ? 0x50 : 0xB0);
  return m;
}

}  // namespace kobrix::testing
