// An animation: the input is what the archive holds from the animation's
// offset on (count byte, then frames of a 2-byte length and packed pixels).
#include "assets/readers.h"
#include "fuzz/fuzz_context.h"

using namespace kobrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint16_t n = static_cast<uint16_t>(1 + data[0] % 37);
  fuzz::Data().Write(kAnimationArchive, kAnimationOffsetTable[n], {data + 1, size - 1});
  AssetContext& c = fuzz::FuzzContext::Fresh();
  c.display.SetVideoMode(0x13);
  PlayAnimation(c, n, 1);
  return 0;
}
