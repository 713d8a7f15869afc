/*
 * Checks the palette fades and ramps by recording each colour table the display shows and
 * comparing it with the expected values. Shown puts a fresh recording host in mode 13h, runs one
 * fade on it and hands back the frames. The fades keep their own state in FadeState, which
 * outlives that host, so a test can also look at the working colours, accumulators and deltas
 * afterwards. A fade out starts from filled accumulators, which come from PrepareFadeOut, from an
 * earlier FadeIn, or from the test itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "display/fades.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::RecordingHost;

// Runs fn in mode 13h and returns the colour table of each frame shown. With
// a wait after each upload, frame k shows step k.
std::vector<Palette> Shown(const std::function<void(Display&)>& fn) {
  RecordingHost host;
  Display d(host);
  d.SetVideoMode(0x13);
  fn(d);
  return host.colours;
}

// Step s of n shows target * s / n rounded down. For target 40 in 23 steps, step 12 gives 480 / 23
// = 20, and only step 23 reaches 40.
TEST(Fades, FadeInShowsTargetTimesStepDivN) {
  struct Case {
    uint8_t target;
    uint16_t steps;
    std::vector<std::pair<int, int>> step_value;
  };
  const Case cases[] = {
      {63, 100, {{1, 0}, {2, 1}, {99, 62}, {100, 63}}},
      {1, 100, {{1, 0}, {99, 0}, {100, 1}}},
      {63, 63, {{1, 1}, {62, 62}, {63, 63}}},
      {40, 23, {{1, 1}, {12, 20}, {23, 40}}},
  };
  for (const auto& c : cases) {
    FadeState f;
    f.target[4] = c.target;
    const auto shown = Shown([&](Display& d) { FadeIn(d, f, c.steps, FadeWait::Yes); });
    ASSERT_EQ(shown.size(), c.steps);
    for (auto [s, v] : c.step_value) EXPECT_EQ(shown[s - 1][4], v) << int(c.target) << "/" << c.steps << " step " << s;
    EXPECT_EQ(f.working, f.target);
    // The accumulator holds the undivided sum, one target added per step, so it ends at 63 * 100 =
    // 6300 in the first case.
    EXPECT_EQ(f.accumulators[4], c.target * c.steps);
  }
}

TEST(Fades, EightBitComponentsStayWithinSixteenBits) {
  FadeState f;
  f.target.fill(255);
  RecordingHost host;
  Display d(host);
  // 255 * 257 is 65535, the largest value sixteen bits hold, so one more step at full brightness
  // would overflow the accumulator.
  FadeIn(d, f, 257, FadeWait::No);
  EXPECT_EQ(f.working[0], 255);
  EXPECT_EQ(f.accumulators[0], 255 * 257);
  EXPECT_EQ(host.Now(), 0);  // without wait no time passes
}

TEST(Fades, FadeOutByDeltasAndBySubtractionShowTheSameSteps) {
  FadeState a, b;
  for (size_t i = 0; i < 768; ++i) a.target[i] = b.target[i] = static_cast<uint8_t>(i % 64);
  // Component 0 would be 0 by the formula above and show nothing, so it gets the brightest value
  // for the checks on single steps.
  a.target[0] = b.target[0] = 63;
  PrepareFadeOut(a, 23);
  EXPECT_EQ(a.deltas[0], -63);
  // State b gets by hand the starting point target * steps, as it does not go through
  // PrepareFadeOut.
  for (size_t i = 0; i < 768; ++i) b.accumulators[i] = static_cast<uint16_t>(b.target[i] * 23);
  const auto by_deltas = Shown([&](Display& d) { FadeOut(d, a, 23, FadeWait::Yes, FadeSource::ByDeltas); });
  const auto by_sub = Shown([&](Display& d) { FadeOut(d, b, 23, FadeWait::Yes, FadeSource::BySubtraction); });
  ASSERT_EQ(by_deltas.size(), 23u);
  EXPECT_EQ(by_deltas, by_sub);
  EXPECT_EQ(by_deltas[0][0], 60);
  // Step 1 shows 22 * 63 / 23 = 60 and step 23 shows 0.
  for (int s = 1; s <= 23; ++s) EXPECT_EQ(by_deltas[s - 1][0], (23 - s) * 63 / 23) << s;
  for (uint8_t v : by_deltas.back()) ASSERT_EQ(v, 0);
  for (size_t i = 0; i < 768; ++i) {
    ASSERT_EQ(a.working[i], 0);
    ASSERT_EQ(a.accumulators[i], 0);
    ASSERT_EQ(b.accumulators[i], 0);
  }
}

TEST(Fades, AFullFadeInThenOutBySubtractionEndsAtZero) {
  FadeState f;
  for (size_t i = 0; i < 768; ++i) f.target[i] = static_cast<uint8_t>((i * 37) % 64);
  const auto shown = Shown([&](Display& d) {
    FadeIn(d, f, 63, FadeWait::Yes);
    // Nothing is prepared in between: the fade in leaves target * 63 in the accumulators, and 63
    // subtractions of the target bring them to exactly 0. The two step counts have to match for
    // that.
    FadeOut(d, f, 63, FadeWait::Yes, FadeSource::BySubtraction);
  });
  ASSERT_EQ(shown.size(), 126u);
  // Frame 62 is the last of the fade in, so step s of the fade out is frame 62 + s.
  EXPECT_EQ(shown[62], f.target);
  for (int s = 1; s <= 63; ++s) EXPECT_EQ(shown[62 + s][3], (63 - s) * f.target[3] / 63) << s;
  for (uint8_t v : shown.back()) ASSERT_EQ(v, 0);
}

TEST(Fades, ClearScaleAndLoadScaled) {
  FadeState f;
  f.target.fill(255);
  f.target[1] = 3;
  f.working.fill(9);
  f.accumulators.fill(99);
  f.deltas.fill(-5);
  // With false the target survives; the deltas stay as they are with either value.
  ClearFade(f, false);
  EXPECT_EQ(f.target[0], 255);
  for (size_t i = 0; i < 768; ++i) {
    ASSERT_EQ(f.working[i], 0);
    ASSERT_EQ(f.accumulators[i], 0);
    ASSERT_EQ(f.deltas[i], -5);
  }
  ScaleTargetPalette(f);
  EXPECT_EQ(f.target[0], 63);
  EXPECT_EQ(f.target[1], 0);
  // Scaling is a division by four rounded down and is not idempotent: 255 becomes 63, and a second
  // call makes that 15.
  ScaleTargetPalette(f);
  EXPECT_EQ(f.target[0], 15);
  ClearFade(f, true);
  EXPECT_EQ(f.target[0], 0);
  EXPECT_EQ(f.deltas[0], -5);

  RecordingHost host;
  Display d(host);
  d.SetVideoMode(0x13);
  f.target.fill(3);  // scaled: 0
  LoadScaledTargetPalette(d, f);
  for (uint8_t c : d.colours()) ASSERT_EQ(c, 0);
}

TEST(Fades, RampGreyGoesOneLevelPerRetrace) {
  const auto up = Shown([](Display& d) { RampGrey(d, 32, RampDirection::Up); });
  const auto down = Shown([](Display& d) { RampGrey(d, 32, RampDirection::Down); });
  ASSERT_EQ(up.size(), 63u);
  ASSERT_EQ(down.size(), 63u);
  // Entry 32 starts at component 32 * 3 = 96. Up shows 1 to 63 and down shows 62 to 0, so neither
  // shows its starting level.
  for (int k = 1; k <= 63; ++k) {
    EXPECT_EQ(up[k - 1][96], k);
    EXPECT_EQ(up[k - 1][98], k);
    EXPECT_EQ(down[k - 1][97], 63 - k);
  }
}

TEST(Fades, RampColourTakesFiftyOneStepsAndTouchesOneEntry) {
  const auto shown = Shown([](Display& d) { RampColour(d, 158, 21, 9, 30, 50); });
  ASSERT_EQ(shown.size(), 51u);
  // Each row is a step and its red, green and blue, the target times step / 50 rounded down: step
  // 3 gives 63 / 50 = 1, 27 / 50 = 0 and 90 / 50 = 1. Step 51 repeats the full colour.
  const int expected[][4] = {{1, 0, 0, 0}, {2, 0, 0, 1}, {3, 1, 0, 1}, {49, 20, 8, 29}, {50, 21, 9, 30}, {51, 21, 9, 30}};
  for (const auto& e : expected) {
    const Palette& p = shown[e[0] - 1];
    EXPECT_EQ((std::array<int, 3>{p[474], p[475], p[476]}), (std::array<int, 3>{e[1], e[2], e[3]})) << e[0];
  }
  // Entry 158 covers components 474 to 476. With those put back to the defaults, the rest of the
  // table must be the untouched mode 13h colours.
  Palette last = shown.back(), defaults = DefaultColours(VideoMode::Vga13h);
  for (int i : {474, 475, 476}) last[i] = defaults[i];
  EXPECT_EQ(last, defaults);
  // No step count of 0 is defined: such a ramp shows and waits nothing.
  EXPECT_TRUE(Shown([](Display& d) { RampColour(d, 158, 21, 9, 30, 0); }).empty());
}

}  // namespace
}  // namespace kobrix
