// The 80x25 text screen as the VGA shows it: 9x16 cells of the 8x16 font,
// the 16 text colours through the colour table, blinking cursor and
// characters. Shared by the window and the headless frame dumps.
#pragma once

#include <cstdint>
#include <span>

#include "display/host.h"

namespace kobrix {

inline constexpr int kTextCellWidth = 9;
inline constexpr int kTextCellHeight = 16;
inline constexpr int kTextImageWidth = 80 * kTextCellWidth;   // 720
inline constexpr int kTextImageHeight = 25 * kTextCellHeight;  // 400

// The blink phases at a frame: the cursor changes every 8 frames, blinking
// characters every 16, as the adapter's counters do.
struct TextBlink {
  bool cursor_on = true;
  bool chars_on = true;
};
TextBlink TextBlinkAt(uint64_t frame);
// Frames in the same step show the same blink phases.
inline uint64_t TextBlinkStep(uint64_t frame) { return frame / 8; }

// Whether the blink phases show at all: a cursor in a cell whose two colours
// differ, or a blinking character. The menu parks its cursor black on black.
bool TextBlinkVisible(std::span<const uint8_t> cells, std::span<const uint8_t> colours, int cursor_col,
                      int cursor_row);

// Whether a host must convert a frame again: when its memory or colours
// changed (changed), after Invalidate(), and in text mode when the blink
// turns with something blinking on the screen.
class TextBlinkWatch {
 public:
  bool NeedsConverting(const FrameView& f, bool changed);
  // The picture was lost: the next frame is converted whatever it holds.
  // Whether the last frame converted has anything that blinks.
  bool blinks() const { return step_ != kNone && visible_; }
  void Invalidate() { step_ = kNone; }

 private:
  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t step_ = kNone;
  bool visible_ = false;
};

// The size in pixels of a mode's picture, the text screen as our font draws it.
void PictureSize(VideoMode mode, int& w, int& h);

// The colour-table entry that text colour c (0..15) shows.
int TextColourEntry(int c);

// Draws the 4000 character/attribute bytes through the colour table (768
// bytes, 6-bit components) into 720x400 pixels 0x00RRGGBB, rows top first.
void RenderTextScreen(std::span<const uint8_t> cells, std::span<const uint8_t> colours, int cursor_col,
                      int cursor_row, TextBlink blink, std::span<uint32_t> out);

}  // namespace kobrix
