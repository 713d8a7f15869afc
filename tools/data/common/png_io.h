// Indexed PNG files for the data toolkit: writing (with an optional
// transparent entry), animated PNG, and reading any PNG back as indices and
// colours.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "display/colour.h"

namespace kobrix::data {

// 256 colours of 8-bit red, green, blue.
using Rgb8Palette = std::array<uint8_t, 768>;

// A colour table of 6-bit components as 8-bit colours (DacTo8Bit, display/colour.h).
Rgb8Palette PaletteTo8(std::span<const uint8_t, 768> six);

inline constexpr int kNoTransparency = -1;

// An indexed PNG of 8 bits per pixel with all 256 colours; `transparent` is
// the entry drawn transparent, or kNoTransparency. "" when the file is in
// place (whole, through WriteWholeFile), else why not.
std::string WriteIndexedPng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> pixels,
                            const Rgb8Palette& palette, int transparent = kNoTransparency);

// An animated PNG of indexed frames of one size, shown in turn for
// delay_num / delay_den seconds each, looping for ever. The first frame is
// also the still picture of viewers without animation.
std::string WriteAnimatedPng(const std::filesystem::path& file, int width, int height,
                             const std::vector<std::vector<uint8_t>>& frames, const Rgb8Palette& palette,
                             uint16_t delay_num, uint16_t delay_den);

// The same files' bytes in memory; false when the pictures do not make one.
bool EncodeIndexedPng(int width, int height, std::span<const uint8_t> pixels, const Rgb8Palette& palette,
                      int transparent, std::vector<uint8_t>& out);
bool EncodeAnimatedPng(int width, int height, const std::vector<std::vector<uint8_t>>& frames,
                       const Rgb8Palette& palette, uint16_t delay_num, uint16_t delay_den, std::vector<uint8_t>& out);

// A PNG read back. Indexed files keep their indices and palette (entries the
// file does not give are black); all others come as RGBA, 4 bytes a pixel.
struct PngImage {
  int width = 0;
  int height = 0;
  bool indexed = false;
  int palette_entries = 0;
  Rgb8Palette palette{};
  std::array<uint8_t, 256> alpha{};  // of each palette entry, 255 where the file says nothing
  std::vector<uint8_t> pixels;       // indices, or RGBA
};

// Reads the header only, then the pixels unless the size is not the expected
// one (expected_width 0: any size up to 4096 x 4096). "" on success, else the
// problem in plain words.
std::string ReadPng(const std::filesystem::path& file, int expected_width, int expected_height, PngImage& image);

}  // namespace kobrix::data
