// A caption box over a code table from the input: box number, first and last
// code, position (five 16-bit numbers), then the table laid out as the
// renderer's tables (index 0 unused).
#include <vector>

#include "caption/caption.h"

using namespace kobrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  uint16_t v[5];
  for (int i = 0; i < 5; ++i) v[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
  // Exactly the size of the Screen, so that a stray write is seen.
  std::vector<uint8_t> screen(kScreenBytes, 0);
  DrawCaptionBox({data + 10, size - 10}, screen.data(), v[0], v[1], v[2], v[3], v[4]);
  return 0;
}
