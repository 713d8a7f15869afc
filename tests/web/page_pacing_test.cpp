// The page's side of the pacing readout, natively: which frame handed to the
// page reached its canvas and when, which never did, and the readout's lines.
#include <gtest/gtest.h>

#include <string>

#include "host/web/pacing.h"

namespace kobrix {
namespace {

constexpr double kStartMs = 1000;  // show time 0 on the page's clock

double DueMs(Ticks t) { return kStartMs + static_cast<double>(t) * 1000.0 / kTicksPerSecond; }

TEST(PagePacing, FramesReplacedBeforeTheRepaintAreNeverShownAndTheRestTimed) {
  PagePacing pacing;
  pacing.Show(true);
  // Frames 1, 2, 3 handed at their retraces; the repaint after 3 draws only 3.
  for (uint64_t n = 1; n <= 3; ++n) pacing.Handed(n, static_cast<Ticks>(n) * kPeriodText, VideoMode::Vga13h, kStartMs);
  pacing.OnCanvas(3, DueMs(3 * kPeriodText) + 5);
  // Frame 4 reaches the canvas after frame 5's retrace: late.
  pacing.Handed(4, 4 * kPeriodText, VideoMode::Vga13h, kStartMs);
  pacing.OnCanvas(4, DueMs(5 * kPeriodText) + 1);
  const std::string text = pacing.Text(DueMs(6 * kPeriodText));
  EXPECT_NE(text.find("PACING, last 5 s: 2 frames at 70.09 Hz\n"), std::string::npos) << text;
  EXPECT_NE(text.find("1 late, 2 never shown, since F2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("display rate not told\n"), std::string::npos) << text;
}

TEST(PagePacing, AJumpsFrameOrAHiddenReadoutCountsNothing) {
  PagePacing pacing;
  pacing.Handed(1, kPeriodText, VideoMode::Vga13h, kStartMs);  // off: not noted
  pacing.Show(true);
  pacing.Handed(2, 2 * kPeriodText, VideoMode::Vga13h, kStartMs);
  // Where a jump landed is drawn without being handed over as a frame of the show.
  pacing.OnCanvas(900, DueMs(3 * kPeriodText));
  // Repaints at 120 Hz: the rate estimated.
  for (int i = 0; i < 30; ++i) pacing.Repaint(i * 1000.0 / 120);
  const std::string text = pacing.Text(DueMs(4 * kPeriodText));
  EXPECT_NE(text.find(": 0 frames at"), std::string::npos) << text;
  EXPECT_NE(text.find("0 late, 0 never shown"), std::string::npos) << text;
  EXPECT_NE(text.find("display about 120.0 Hz (estimated)"), std::string::npos) << text;
  pacing.Show(false);
  pacing.Show(true);
  EXPECT_NE(pacing.Text(0).find("display rate not told"), std::string::npos);
}

}  // namespace
}  // namespace kobrix
