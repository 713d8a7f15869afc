#include "host/picture/png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "display/colour.h"
#include "host/platform/output_file.h"

namespace kobrix {
namespace {

// libpng reports through longjmp; its own lines never reach the terminal.
// The caller names a failed file once.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

// Rows of `bytes_per_pixel` bytes each; a palette makes it an indexed picture.
// The file is made in memory and written in one go, so that it appears whole.
bool EncodePng(std::vector<uint8_t>& bytes, int width, int height, const uint8_t* data, int bytes_per_pixel,
               const std::vector<png_color>* palette) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
  png_write_info(png, info);
  const size_t row = static_cast<size_t>(width) * bytes_per_pixel;
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(data + static_cast<size_t>(y) * row));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Rows of `bytes_per_pixel` bytes each; a palette makes it an indexed picture.
// The file is made in memory and written in one go, so that it appears whole.
bool WritePng(const std::filesystem::path& file, int width, int height, const uint8_t* data, int bytes_per_pixel,
              const std::vector<png_color>* palette) {
  std::vector<uint8_t> bytes;
  // Pictures are not synced one by one: thousands of frames would wait for the disk.
  return EncodePng(bytes, width, height, data, bytes_per_pixel, palette) && platform::WriteOutputFile(file, bytes, false).empty();
}

}  // namespace

bool WriteRgbPng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> rgb) {
  if (rgb.size() < static_cast<size_t>(width) * height * 3) return false;
  return WritePng(file, width, height, rgb.data(), 3, nullptr);
}

bool WriteXrgbPng(const std::filesystem::path& file, int width, int height, std::span<const uint32_t> pixels) {
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
  }
  return WriteRgbPng(file, width, height, rgb);
}

namespace {

std::vector<png_color> Palette(std::span<const uint8_t> colours) {
  std::vector<png_color> palette(256);
  for (int i = 0; i < 256; ++i) {
    palette[i] = {DacTo8Bit(colours[3 * i]), DacTo8Bit(colours[3 * i + 1]), DacTo8Bit(colours[3 * i + 2])};
  }
  return palette;
}

}  // namespace

bool WriteIndexedPng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> pixels,
                     std::span<const uint8_t> colours) {
  if (pixels.size() < static_cast<size_t>(width) * height || colours.size() < 768) return false;
  const std::vector<png_color> palette = Palette(colours);
  return WritePng(file, width, height, pixels.data(), 1, &palette);
}

std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> pixels,
                                      std::span<const uint8_t> colours) {
  std::vector<uint8_t> bytes;
  if (pixels.size() < static_cast<size_t>(width) * height || colours.size() < 768) return bytes;
  const std::vector<png_color> palette = Palette(colours);
  if (!EncodePng(bytes, width, height, pixels.data(), 1, &palette)) bytes.clear();
  return bytes;
}

}  // namespace kobrix
