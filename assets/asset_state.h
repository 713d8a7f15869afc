// The readers' fixed buffers, allocated once with the machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kobrix {

struct AssetState {
  std::array<uint8_t, 16000> staging{};      // full-screen pictures pass through it
  std::array<uint8_t, 768> scratch{};        // the background's dropped palette
  std::array<uint8_t, 20002> pixel_buffer{};  // PixelBuffer: photos and unpacked frames
  std::array<uint8_t, 10002> frame_buffer{};  // one animation frame as read
  std::array<uint8_t, 5120> rle_chunk{};      // ReadRleByte's chunk
  int32_t rle_position = 5121;                // 1-based; above 5120 means used up
  std::string background_file_name;           // BackgroundFileName
};

}  // namespace kobrix
