/*
 * Writes pictures as 8-bit RGB PNG files through libpng; indexed pixels are first expanded through
 * the colour table into a temporary RGB buffer, then take the same path.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "display/colour.h"

namespace kobrix {

bool WriteRgbPng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> rgb) {
  if (rgb.size() < static_cast<size_t>(width) * height * 3) return false;
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // libpng reports an error by jumping back here, which clears ok, skips the writing and still
  // reaches the cleanup below.
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * width * 3));
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that the file is closed even after an error, and a failed final flush
  // also returns false.
  return std::fclose(f) == 0 && ok;
}

bool WriteIndexedPng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> pixels,
                     std::span<const uint8_t> colours) {
  const size_t count = static_cast<size_t>(width) * height;
  if (pixels.size() < count || colours.size() < 768) return false;
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t v = pixels[i];
    // Pixel value 5 reads table bytes 15 to 17; 255 ends at byte 767, hence the 768-byte minimum.
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = DacTo8Bit(colours[3 * v + c]);
  }
  return WriteRgbPng(file, width, height, rgb);
}

}  // namespace kobrix
