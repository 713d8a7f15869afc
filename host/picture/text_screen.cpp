/*
 * Draws a text screen from its character and attribute cells, and decides when blinking calls for
 * drawing it again. TextBlinkAt gives the phases for a frame number, RenderTextScreen draws with
 * them, and TextBlinkVisible tells whether a phase change could alter the picture. TextBlinkWatch
 * combines that answer with the last step it saw, so a still screen is not converted anew at each
 * step.
 */
#include "host/picture/text_screen.h"

#include <array>

#include "display/colour.h"
#include "display/display.h"
#include "display/text_console.h"
#include "host/picture/png.h"
#include "host/picture/font.h"

namespace kobrix {
namespace {

// The mode-3 attribute controller maps text colours to these entries.
constexpr std::array<int, 16> kTextEntries = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// The cursor of the mode-3 BIOS: scan lines 13 and 14 of the cell.
constexpr int kCursorTop = 13;
constexpr int kCursorBottom = 14;

}  // namespace

// The first phase turns every 8 frames and the second every 16, so the pattern repeats after 32.
// Frame 20 gives 20 / 8 = 2, on, and 20 / 16 = 1, off.
TextBlink TextBlinkAt(uint64_t frame) { return {(frame / 8) % 2 == 0, (frame / 16) % 2 == 0}; }

namespace {

// Compares the colours themselves, not their numbers, since two palette entries may hold the same
// colour; only the low 6 bits count.
bool SameColour(std::span<const uint8_t> colours, int a, int b) {
  const size_t ea = 3 * static_cast<size_t>(kTextEntries[a & 15]), eb = 3 * static_cast<size_t>(kTextEntries[b & 15]);
  for (int k = 0; k < 3; ++k) {
    if ((colours[ea + k] & 63) != (colours[eb + k] & 63)) return false;
  }
  return true;
}

}  // namespace

bool TextBlinkVisible(std::span<const uint8_t> cells, std::span<const uint8_t> colours, int cursor_col,
                      int cursor_row) {
  if (cells.size() < static_cast<size_t>(kTextBytes) || colours.size() < 768) return false;
  if (cursor_col >= 0 && cursor_col < kTextColumns && cursor_row >= 0 && cursor_row < kTextRows) {
    const uint8_t attr = cells[2 * (cursor_row * kTextColumns + cursor_col) + 1];
    // The cursor is drawn in the cell's foreground colour, so it cannot be seen where that equals
    // the background.
    if (!SameColour(colours, attr & 15, (attr >> 4) & 7)) return true;
  }
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    const uint8_t attr = cells[2 * i + 1];
    // The character is not looked at, so a blinking space counts too; that costs at most a
    // needless conversion.
    if ((attr & 0x80) && !SameColour(colours, attr & 15, (attr >> 4) & 7)) return true;
  }
  return false;
}

int TextColourEntry(int c) { return kTextEntries[c & 15]; }

void RenderTextScreen(std::span<const uint8_t> cells, std::span<const uint8_t> colours, int cursor_col,
                      int cursor_row, TextBlink blink, std::span<uint32_t> out) {
  if (cells.size() < static_cast<size_t>(kTextBytes) || colours.size() < 768 ||
      out.size() < static_cast<size_t>(kTextImageWidth) * kTextImageHeight) {
    return;
  }
  std::array<uint32_t, 16> rgb;
  for (int c = 0; c < 16; ++c) {
    rgb[c] = DacToRgb(colours, static_cast<size_t>(kTextEntries[c]));
  }
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      const uint8_t ch = cells[2 * (row * kTextColumns + col)];
      // Example: 0x9E is blinking, background 1 and foreground 14, which kTextEntries takes to
      // palette entries 1 and 62.
      const uint8_t attr = cells[2 * (row * kTextColumns + col) + 1];
      // Bit 7 selects blinking, so backgrounds are the eight dark colours.
      const uint32_t bg = rgb[(attr >> 4) & 7];
      const uint32_t fg = rgb[attr & 15];
      const bool hidden = (attr & 0x80) && !blink.chars_on;
      const bool cursor = blink.cursor_on && col == cursor_col && row == cursor_row;
      // The line characters continue into the ninth column.
      const bool extend = ch >= 0xC0 && ch <= 0xDF;
      const Glyph& g = GlyphOf(ch);
      uint32_t* cell = out.data() + static_cast<size_t>(row) * kTextCellHeight * kTextImageWidth +
                       static_cast<size_t>(col) * kTextCellWidth;
      for (int y = 0; y < kTextCellHeight; ++y) {
        uint32_t* p = cell + static_cast<size_t>(y) * kTextImageWidth;
        const uint8_t bits = hidden ? 0 : g[y];
        // Tested apart from hidden, so the cursor shows even on a character in its off phase.
        if (cursor && y >= kCursorTop && y <= kCursorBottom) {
          for (int x = 0; x < kTextCellWidth; ++x) p[x] = fg;
          continue;
        }
        for (int x = 0; x < kGlyphWidth; ++x) p[x] = (bits & (0x80 >> x)) ? fg : bg;
        // Bit 0 is the eighth pixel; repeating it joins a line to the next cell.
        p[8] = (extend && (bits & 1)) ? fg : bg;
      }
    }
  }
}

// The caller has to report cursor moves in changed as well: visible_ is worked out again only when
// a conversion is due anyway.
bool TextBlinkWatch::NeedsConverting(const FrameView& f, bool changed) {
  bool convert = changed || step_ == kNone;
  if (f.mode != VideoMode::Text3) {
    step_ = 0;
    return convert;
  }
  // Whether anything blinks only changes with the frame's memory or colours.
  if (convert) visible_ = TextBlinkVisible(f.picture, f.colours, f.cursor_col, f.cursor_row);
  const uint64_t step = TextBlinkStep(f.number);
  if (step != step_ && visible_) convert = true;
  step_ = step;
  return convert;
}

void PictureSize(VideoMode mode, int& w, int& h) {
  switch (mode) {
    case VideoMode::Text3:
      w = kTextImageWidth;
      h = kTextImageHeight;
      return;
    case VideoMode::Vga13h:
      w = kScreenWidth;
      h = kScreenHeight;
      return;
    case VideoMode::Vesa101h:
      w = kVesaWidth;
      h = kVesaHeight;
      return;
  }
}

}  // namespace kobrix
