// The PCX decoder that kobrix-data pack and check use, and pack's header
// check, on any bytes. A picture it decodes is coded again (into a record of
// the input's own size when that is reachable, and always into its smallest
// coding) and decodes the same.
#include <cstdlib>

#include "tools/data/common/pcx.h"

using namespace kobrix::data;

namespace {

void CodedAgainDecodesTheSame(const IndexedPicture& picture, size_t size, bool must_fit) {
  std::vector<uint8_t> record;
  std::string why;
  if (!EncodePcx(picture, size, record, why)) {
    if (must_fit) std::abort();
    return;
  }
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette{};
  if (record.size() != size || !DecodePcx(record, pixels, palette).empty()) std::abort();
  if (pixels != picture.pixels || palette != picture.palette) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPcxHeader({data, size});
  IndexedPicture picture{kPcxWidth, kPcxHeight, {}, {}};
  if (!DecodePcx({data, size}, picture.pixels, picture.palette).empty()) return 0;
  if (picture.pixels.size() != static_cast<size_t>(kPcxPixels)) std::abort();
  CodedAgainDecodesTheSame(picture, size, false);
  CodedAgainDecodesTheSame(picture, MinimalPcxCodingBytes(picture) + kPcxHeaderBytes + kPcxTrailerBytes, true);
  return 0;
}
