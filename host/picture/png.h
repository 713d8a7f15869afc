// Pictures as PNG: indexed ones keep their pixel values, with the 6-bit
// colour table as the palette; RGB ones as they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kobrix {

// Components scale as DacTo8Bit does (display/colour.h). The file appears
// whole or not at all; false when it cannot be written.
bool WriteIndexedPng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> pixels,
                     std::span<const uint8_t> colours);
// The bytes of that file, for a caller that writes them itself; none when
// they cannot be made.
std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> pixels,
                                      std::span<const uint8_t> colours);
bool WriteRgbPng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> rgb);
// Pixels 0x00RRGGBB, as FramePixels writes them.
bool WriteXrgbPng(const std::filesystem::path& file, int width, int height, std::span<const uint32_t> pixels);

}  // namespace kobrix
