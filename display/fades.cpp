/*
 * Fades the colour table and single entries by running 16-bit sums: a step adds or subtracts the
 * full component once and divides by the step count, so rounding does not build up. FadeIn starts
 * from the sums ClearFade zeroes; FadeOut needs those left by PrepareFadeOut, or by a full FadeIn,
 * with the same step count.
 */
#include "display/fades.h"

namespace kobrix {
namespace {

uint8_t Quotient(uint16_t sum, uint16_t steps) { return static_cast<uint8_t>(static_cast<uint16_t>(sum / steps)); }

// With FadeWait::No the display shows no frame between steps, so only the last step's table can be
// seen.
void Finish(Display& d, const FadeState& f, FadeWait wait) {
  d.UploadPalette(f.working);
  if (wait == FadeWait::Yes) d.WaitRetrace();
}

}  // namespace

void FadeIn(Display& d, FadeState& f, uint16_t steps, FadeWait wait) {
  for (uint16_t s = 1; s <= steps; ++s) {
    for (size_t i = 0; i < 768; ++i) {
      f.accumulators[i] = static_cast<uint16_t>(f.accumulators[i] + f.target[i]);
      // A target of 63 in 4 steps sums to 63, 126, 189, 252 and shows 15, 31, 47, 63.
      f.working[i] = Quotient(f.accumulators[i], steps);
    }
    Finish(d, f, wait);
  }
}

void PrepareFadeOut(FadeState& f, uint16_t steps) {
  for (size_t i = 0; i < 768; ++i) {
    f.accumulators[i] = static_cast<uint16_t>(f.target[i] * steps);
    f.deltas[i] = static_cast<int16_t>(-static_cast<int>(f.target[i]));
  }
}

void FadeOut(Display& d, FadeState& f, uint16_t steps, FadeWait wait, FadeSource source) {
  for (uint16_t s = 1; s <= steps; ++s) {
    for (size_t i = 0; i < 768; ++i) {
      // Adding the negative modulo 65536 subtracts: 252 + 65473 wraps to 189. The deltas keep the
      // target as it was at PrepareFadeOut, while the other source reads it now.
      const uint16_t change = source == FadeSource::ByDeltas ? static_cast<uint16_t>(f.deltas[i])
                                                             : static_cast<uint16_t>(-f.target[i]);
      f.accumulators[i] = static_cast<uint16_t>(f.accumulators[i] + change);
      f.working[i] = Quotient(f.accumulators[i], steps);
    }
    Finish(d, f, wait);
  }
}

void ClearFade(FadeState& f, bool with_target) {
  f.working.fill(0);
  f.accumulators.fill(0);
  if (with_target) f.target.fill(0);
}

// Works in place, so a second call darkens again: 255 becomes 63, then 15.
void ScaleTargetPalette(FadeState& f) {
  for (auto& b : f.target) b = static_cast<uint8_t>(b >> 2);
}

void LoadScaledTargetPalette(Display& d, FadeState& f) {
  ScaleTargetPalette(f);
  d.UploadPalette(f.target);
}

void RampGrey(Display& d, uint8_t index, RampDirection direction) {
  for (int k = 1; k <= 63; ++k) {
    const auto level = static_cast<uint8_t>(direction == RampDirection::Up ? k : 63 - k);
    d.SetColour(index, level, level, level);
    d.WaitRetrace();
  }
}

void RampColour(Display& d, uint8_t index, uint8_t red, uint8_t green, uint8_t blue, uint16_t steps) {
  // DIFFERENCE(ramp-zero-steps): no step count of 0 is defined; avoid dividing by it.
  if (steps == 0) return;
  uint16_t r = 0, g = 0, b = 0;
  // Makes one pass more than steps, so the counter needs more than 16 bits.
  for (uint32_t s = 1; s <= static_cast<uint32_t>(steps) + 1; ++s) {
    r = static_cast<uint16_t>(r + red);
    g = static_cast<uint16_t>(g + green);
    b = static_cast<uint16_t>(b + blue);
    d.SetColour(index, Quotient(r, steps), Quotient(g, steps), Quotient(b, steps));
    d.WaitRetrace();
  }
}

}  // namespace kobrix
