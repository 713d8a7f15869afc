// How well a live host keeps the show's schedule: each frame it puts on the
// screen, when the show's retrace grid wanted it there and when it went; the
// figures of the last few seconds of them, and the lines the window and the
// page show them in (F2). Only watches: nothing here feeds back into the show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobrix {

// Times in milliseconds on one steady clock (the host's own).
struct PresentSample {
  double due_ms = 0;        // the frame's retrace in the show's schedule
  double presented_ms = 0;  // when the host handed it to the screen
  double next_due_ms = 0;   // the next retrace's: a frame presented after it is late
};

// A frame is late when it reached the screen after the next retrace's
// deadline: by then the show meant the screen to show the frame after it.
bool IsLate(const PresentSample& s);

// The nearest-rank percentile (0 < p <= 1): the smallest of the values with
// at least p of them at or below it; 0 for none.
double Percentile(std::vector<double> values, double p);

struct PacingFigures {
  size_t frames = 0;     // presented in the span
  double median_ms = 0;  // of presented - due, over the span
  double p99_ms = 0;
  uint64_t late = 0;     // since the last Reset
  uint64_t dropped = 0;  // handed over but never on the screen, since the last Reset
};

class PacingStats {
 public:
  static constexpr double kSpanMs = 5000;
  // Holds the last `capacity` frames: more than 5 s of them at 120 Hz.
  explicit PacingStats(size_t capacity = 1024);
  void Reset();
  void Presented(const PresentSample& s);
  void Dropped(uint64_t frames = 1) { dropped_ += frames; }
  // Over the frames presented in (now - span, now]; the counts since Reset.
  PacingFigures Figures(double now_ms, double span_ms = kSpanMs) const;

 private:
  std::vector<PresentSample> ring_;
  size_t next_ = 0, size_ = 0;
  uint64_t late_ = 0, dropped_ = 0;
};

// The display's refresh rate from the times of its repaints (a page's
// requestAnimationFrame): 1000 over the median interval of the last ones.
// Gaps of a hidden page or a busy moment are left out.
class RefreshEstimate {
 public:
  void Repaint(double ms);
  void Reset();
  std::optional<double> Hz() const;

 private:
  static constexpr size_t kKept = 120;
  static constexpr double kLongestMs = 100;
  std::vector<double> intervals_;
  size_t next_ = 0;
  std::optional<double> last_;
};

// What the display's rate is known as.
struct DisplayRate {
  enum class Source { kUnknown, kSystem, kEstimate };
  Source source = Source::kUnknown;
  double hz = 0;
};

// The readout's lines: the show's own rate, the figures, the display's rate.
std::vector<std::string> PacingLines(const PacingFigures& f, double show_hz, const DisplayRate& display);

}  // namespace kobrix
