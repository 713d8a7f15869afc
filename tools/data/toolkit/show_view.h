// The data files' records as the show draws them, decoded from the bytes in
// memory with every read bounded: what `extract` writes and `pack` compares.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assets/data_files.h"
#include "tools/data/common/png_io.h"

namespace kobrix::data {

// The picture window an animation frame covers: its stored pixels doubled in width.
inline constexpr int kWindowWidth = 2 * kFrameWidth;  // 162
inline constexpr int kWindowHeight = kFrameHeight;

// The 640x480 picture of the record whose coded pixels start at `start` in
// the archive, as the show decodes it: runs may cross rows and the end of the
// record, and past the end of the archive every byte reads as 0.
std::vector<uint8_t> DrawRleRecord(std::span<const uint8_t> archive, size_t start);
// The same into `pixels`, whatever they held: a buffer kept for the next
// picture is not allocated (and, in a checked build, mapped) anew.
void DrawRleRecord(std::span<const uint8_t> archive, size_t start, std::vector<uint8_t>& pixels);

// The colours the show gives a 640x480 record's palette of 8-bit components:
// shifted right by two bits into the colour table, then as the window shows them.
Rgb8Palette ShownRlePalette(std::span<const uint8_t, 768> stored);

// The animations of the archive, frame by frame, as the show plays them.
struct DrawnAnimation {
  std::vector<std::vector<uint8_t>> frames;  // 162x121 pixels each
  std::string problem;                       // "" when every frame the count byte promises is there
  int64_t end = 0;                           // where the last frame read ends
  int declared = 0;                          // frames the count byte promises
};
DrawnAnimation DrawAnimation(std::span<const uint8_t> archive, int64_t offset);

}  // namespace kobrix::data
