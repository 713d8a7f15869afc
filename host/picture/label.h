// The window's labels over the picture (PAUSED, a note, the list of keys): a
// dark box with lines of the text screen's font, never part of a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kobrix {

// Around the text, in the font's pixels.
inline constexpr int kLabelPad = 4;

// The box of the lines, light on dark (0x00RRGGBB), each pixel of the font
// scale x scale pixels; its size in w and h.
std::vector<uint32_t> LabelPixels(const std::vector<std::string>& lines, int scale, int& w, int& h);

}  // namespace kobrix
