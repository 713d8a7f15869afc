// Palette fades: whole-table fades between black and a target palette in a
// given number of steps, and ramps of one colour entry. All arithmetic is
// 16-bit with wrap-around and unsigned truncating division.
#pragma once

#include <array>
#include <cstdint>

#include "display/display.h"

namespace kobrix {

struct FadeState {
  Palette target{};   // TargetPalette
  Palette working{};  // WorkingPalette
  std::array<uint16_t, 768> accumulators{};
  std::array<int16_t, 768> deltas{};
};

enum class FadeWait : bool { No = false, Yes = true };
enum class FadeSource { ByDeltas, BySubtraction };
enum class RampDirection { Up, Down };

void FadeIn(Display& d, FadeState& f, uint16_t steps, FadeWait wait);
void PrepareFadeOut(FadeState& f, uint16_t steps);
void FadeOut(Display& d, FadeState& f, uint16_t steps, FadeWait wait, FadeSource source);
void ClearFade(FadeState& f, bool with_target);
void ScaleTargetPalette(FadeState& f);
void LoadScaledTargetPalette(Display& d, FadeState& f);
void RampGrey(Display& d, uint8_t index, RampDirection direction);
void RampColour(Display& d, uint8_t index, uint8_t red, uint8_t green, uint8_t blue, uint16_t steps);

}  // namespace kobrix
