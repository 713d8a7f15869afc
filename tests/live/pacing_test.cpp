// The pacing figures: the error of each present against its retrace, the
// late and never-shown counts, and the display's rate from repaint times.
#include "host/live/pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobrix {
namespace {

constexpr double kRetrace = 1000.0 * 7184 / 503500;  // ms, 70.086 Hz

TEST(Pacing, PercentilesByNearestRank) {
  const struct {
    std::vector<double> values;
    double p;
    double want;
  } cases[] = {
      {{}, 0.5, 0},
      {{7}, 0.5, 7},
      {{7}, 0.99, 7},
      {{3, 1, 2}, 0.5, 2},
      {{4, 1, 3, 2}, 0.5, 2},  // the lower of the middle two
      {{4, 1, 3, 2}, 0.99, 4},
      {{5, 5, 5, 1}, 0.5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values) + " at " + std::to_string(c.p));
    EXPECT_DOUBLE_EQ(Percentile(c.values, c.p), c.want);
  }
  // 99 of 100 at 1 ms and one at 50: the 99th is still 1, the 100th 50.
  std::vector<double> hundred(99, 1.0);
  hundred.push_back(50);
  EXPECT_DOUBLE_EQ(Percentile(hundred, 0.99), 1);
  hundred.push_back(50);
  EXPECT_DOUBLE_EQ(Percentile(hundred, 0.99), 50);
}

TEST(Pacing, FiguresOfTheLastSecondsAndCountsSinceReset) {
  // Frames due at 0, 1, 2 ... retraces, each presented `after` ms past its due.
  const struct {
    const char* name;
    std::vector<double> after;
    double now;  // ms after the first frame's due
    size_t frames;
    double median, p99;
    uint64_t late;
  } cases[] = {
      {"none", {}, 1000, 0, 0, 0, 0},
      {"on time", {0.2, 0.2, 0.2, 0.2}, 1000, 4, 0.2, 0.2, 0},
      {"one slow, not late", {0.1, 0.3, 14.0, 0.2}, 1000, 4, 0.2, 14.0, 0},
      {"exactly at the next retrace is not late", {kRetrace, 0.1}, 1000, 2, 0.1, kRetrace, 0},
      {"after it is", {kRetrace + 0.01, 0.1, 30.0}, 1000, 3, kRetrace + 0.01, 30.0, 2},
      // Frames presented more than 5 s ago leave the span, but stay counted as late.
      {"old frames leave the span", {kRetrace + 1, 10.0}, 5020, 1, 10.0, 10.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PacingStats stats;
    for (size_t i = 0; i < c.after.size(); ++i) {
      const double due = static_cast<double>(i) * kRetrace;
      stats.Presented({due, due + c.after[i], due + kRetrace});
    }
    const PacingFigures f = stats.Figures(c.now);
    EXPECT_EQ(f.frames, c.frames);
    EXPECT_NEAR(f.median_ms, c.median, 1e-9);
    EXPECT_NEAR(f.p99_ms, c.p99, 1e-9);
    EXPECT_EQ(f.late, c.late);
    stats.Reset();
    EXPECT_EQ(stats.Figures(c.now).frames, 0u);
    EXPECT_EQ(stats.Figures(c.now).late, 0u);
  }
}

TEST(Pacing, TheRingKeepsTheLatestFramesAndCountsDrops) {
  PacingStats stats(4);
  for (int i = 0; i < 10; ++i) stats.Presented({i * 10.0, i * 10.0 + i, i * 10.0 + 100});
  stats.Dropped(3);
  stats.Dropped();
  const PacingFigures f = stats.Figures(1000, 2000);
  EXPECT_EQ(f.frames, 4u);  // errors 6, 7, 8, 9
  EXPECT_DOUBLE_EQ(f.median_ms, 7);
  EXPECT_DOUBLE_EQ(f.p99_ms, 9);
  EXPECT_EQ(f.dropped, 4u);
}

TEST(Pacing, RefreshRateFromRepaints) {
  const struct {
    const char* name;
    double interval;
    int repaints;
    double hz;  // 0: not yet told
  } cases[] = {
      {"60 Hz", 1000.0 / 60, 60, 60},
      {"120 Hz", 1000.0 / 120, 120, 120},
      {"144 Hz, more than are kept", 1000.0 / 144, 400, 144},
      {"too few to tell", 1000.0 / 60, 5, 0},
      {"only gaps of a hidden page", 500, 60, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefreshEstimate e;
    for (int i = 0; i < c.repaints; ++i) e.Repaint(1000 + i * c.interval);
    if (c.hz == 0) {
      EXPECT_FALSE(e.Hz());
    } else {
      ASSERT_TRUE(e.Hz());
      EXPECT_NEAR(*e.Hz(), c.hz, 0.01);
    }
  }
  // A missed repaint now and then (an interval twice as long) does not move the median.
  RefreshEstimate e;
  double t = 0;
  for (int i = 0; i < 100; ++i) e.Repaint(t += (i % 10 == 9 ? 2 : 1) * 1000.0 / 60);
  EXPECT_NEAR(*e.Hz(), 60, 0.01);
  e.Reset();
  EXPECT_FALSE(e.Hz());
}

TEST(Pacing, TheReadoutSaysWhereTheDisplaysRateCameFrom) {
  PacingFigures f{350, 0.25, 1.5, 2, 7};
  const struct {
    DisplayRate rate;
    std::string line;
  } cases[] = {
      {{DisplayRate::Source::kSystem, 60}, "display 60 Hz"},
      {{DisplayRate::Source::kEstimate, 119.96}, "display about 120.0 Hz (estimated)"},
      {{}, "display rate not told"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = PacingLines(f, 70.086, c.rate);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "PACING, last 5 s: 350 frames at 70.09 Hz");
    EXPECT_EQ(lines[1], "error median 0.25 ms, 99th pct 1.50 ms");
    EXPECT_EQ(lines[2], "2 late, 7 never shown, since F2");
    EXPECT_EQ(lines[3], c.line);
  }
  EXPECT_EQ(PacingLines({}, 59.94, {})[1], "no frame presented");
}

}  // namespace
}  // namespace kobrix
