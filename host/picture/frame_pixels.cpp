/*
 * Turns a shown frame into 32-bit pixels. Graphics modes look each pixel up in a table made once
 * per call, already in the wanted order; the text screen is rendered as XRGB and reordered in
 * place after.
 */
#include "host/picture/frame_pixels.h"

#include <algorithm>

#include "display/colour.h"

namespace kobrix {
namespace {

// Little-endian words whose bytes in memory are R, G, B, A.
constexpr uint32_t XrgbToRgba(uint32_t p) {
  // 0x00112233 becomes 0xFF332211.
  return 0xFF000000u | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
}

}  // namespace

std::array<uint32_t, 256> PalettePixels(std::span<const uint8_t> colours, PixelOrder order) {
  std::array<uint32_t, 256> lut;
  for (size_t i = 0; i < lut.size(); ++i) {
    const uint32_t p = DacToRgb(colours, i);
    lut[i] = order == PixelOrder::kRgba ? XrgbToRgba(p) : p;
  }
  return lut;
}

void FramePixels(const FrameView& f, TextBlink blink, std::span<uint32_t> out, PixelOrder order) {
  if (f.mode == VideoMode::Text3) {
    RenderTextScreen(f.picture, f.colours, f.cursor_col, f.cursor_row, blink, out);
    if (order == PixelOrder::kRgba) std::transform(out.begin(), out.end(), out.begin(), XrgbToRgba);
    return;
  }
  const std::array<uint32_t, 256> lut = PalettePixels(f.colours, order);
  // The shorter span bounds the loop, so out past the picture keeps what it held.
  const size_t n = std::min(out.size(), f.picture.size());
  for (size_t i = 0; i < n; ++i) out[i] = lut[f.picture[i]];
}

}  // namespace kobrix
