// The PCX decoder that kobrix-data pack and check use, and pack's header
// check, on any bytes. A picture
// it decodes is coded again (into a record of the input's own size when that
// is reachable, and always into its smallest coding) and decodes the same.
// The picture is as large as the header says, at most 256x64: the coder's
// every path (runs cut at 63 and at the rows' ends, a record grown to its
// size) shows in a small picture as in one of 640x480, at hundreds of times
// the pace.
#include <algorithm>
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
  if (record.size() != size || !DecodePcx(record, pixels, palette, picture.width, picture.height).empty()) {
    std::abort();
  }
  if (pixels != picture.pixels || palette != picture.palette) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPcxHeader({data, size});
  if (size < static_cast<size_t>(kPcxHeaderBytes)) return 0;
  // The header's window, xmax and ymax from 0 (as pack reads them).
  const int width = 1 + (data[8] | (data[9] << 8)) % 256;
  const int height = 1 + (data[10] | (data[11] << 8)) % 64;
  IndexedPicture picture{width, height, {}, {}};
  if (!DecodePcx({data, size}, picture.pixels, picture.palette, width, height).empty()) return 0;
  if (picture.pixels.size() != static_cast<size_t>(width) * height) std::abort();
  CodedAgainDecodesTheSame(picture, size, false);
  CodedAgainDecodesTheSame(picture, MinimalPcxCodingBytes(picture) + kPcxHeaderBytes + kPcxTrailerBytes, true);
  return 0;
}
