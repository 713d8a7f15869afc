// The toolkit's PNG reader (kobrix-data pack reads every picture through it)
// on any file of any size. What it reads is written again and must read back
// the same: an indexed picture through the toolkit's writer, an opaque RGB
// one through the host's.
#include <cstdlib>

#include "fuzz/fuzz_context.h"
#include "host/picture/png.h"
#include "tools/data/common/png_io.h"

using namespace kobrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DataDir& dir = fuzz::Data();
  dir.Write("in.png", 0, {data, size});
  data::PngImage image;
  if (!data::ReadPng(dir.path() / "in.png", 0, 0, image).empty()) return 0;
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  if (image.width < 1 || image.height < 1 || image.width > 4096 || image.height > 4096) std::abort();
  if (image.pixels.size() != pixels * (image.indexed ? 1 : 4)) std::abort();
  const auto out = dir.path() / "out.png";
  data::PngImage back;
  if (image.indexed) {
    if (!data::WriteIndexedPng(out, image.width, image.height, image.pixels, image.palette).empty()) std::abort();
    if (!data::ReadPng(out, image.width, image.height, back).empty()) std::abort();
    if (!back.indexed || back.pixels != image.pixels || back.palette != image.palette) std::abort();
    return 0;
  }
  std::vector<uint8_t> rgb(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    if (image.pixels[4 * i + 3] != 255) return 0;  // the host writes no transparency
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = image.pixels[4 * i + c];
  }
  if (!WriteRgbPng(out, image.width, image.height, rgb)) std::abort();
  if (!data::ReadPng(out, image.width, image.height, back).empty() || back.pixels != image.pixels) std::abort();
  return 0;
}
