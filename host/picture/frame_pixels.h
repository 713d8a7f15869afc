// A shown frame as the pixels a monitor shows: the one conversion behind the
// window, the capture, the page's canvas and the frame dumps, so that all of
// them show the same picture to the byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/host.h"
#include "host/picture/text_screen.h"

namespace kobrix {

enum class PixelOrder {
  kXrgb,  // 0x00RRGGBB words: the window, the capture, PNG files
  kRgba,  // the bytes R, G, B, 255 in memory: the page's ImageData
};

// A graphics mode's 256 colours (768 bytes of 6-bit components) as pixels of the order.
std::array<uint32_t, 256> PalettePixels(std::span<const uint8_t> colours, PixelOrder order);

// Writes the frame's picture, PictureSize(f.mode) pixels, rows top first, into
// out; the text screen with the blink phases given.
void FramePixels(const FrameView& f, TextBlink blink, std::span<uint32_t> out,
                 PixelOrder order = PixelOrder::kXrgb);
// The text screen blinks as it does at the frame's number.
inline void FramePixels(const FrameView& f, std::span<uint32_t> out, PixelOrder order = PixelOrder::kXrgb) {
  FramePixels(f, TextBlinkAt(f.number), out, order);
}

}  // namespace kobrix
