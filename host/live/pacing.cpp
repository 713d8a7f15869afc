/*
 * Keeps recent frame and repaint times in rings of limited size and boils them down on request.
 * Presented and Dropped feed what Figures reads, Repaint feeds what Hz reads, and PacingLines
 * turns such results into text. Late and dropped frames are counted since Reset, while the timing
 * errors cover only the span asked for.
 */
#include "host/live/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kobrix {

bool IsLate(const PresentSample& s) { return s.presented_ms > s.next_due_ms; }

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  const size_t n = values.size();
  // Of 10 values, p = 0.99 gives rank 10 and p = 0.5 rank 5. The clamp keeps the index valid at
  // the ends.
  const size_t rank = std::clamp<size_t>(static_cast<size_t>(std::ceil(p * static_cast<double>(n))), 1, n);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank - 1), values.end());
  return values[rank - 1];
}

// At least one slot, because positions are taken modulo the ring's size.
PacingStats::PacingStats(size_t capacity) : ring_(std::max<size_t>(capacity, 1)) {}

void PacingStats::Reset() {
  next_ = size_ = 0;
  late_ = dropped_ = 0;
}

void PacingStats::Presented(const PresentSample& s) {
  ring_[next_] = s;
  next_ = (next_ + 1) % ring_.size();
  size_ = std::min(size_ + 1, ring_.size());
  if (IsLate(s)) ++late_;
}

PacingFigures PacingStats::Figures(double now_ms, double span_ms) const {
  std::vector<double> errors;
  for (size_t i = 0; i < size_; ++i) {
    // Oldest first. The ring's size is added before size_ is subtracted so the unsigned sum cannot
    // go below zero: with 4 slots, next_ 1 and size_ 3, the first read is slot 2.
    const PresentSample& s = ring_[(next_ + ring_.size() - size_ + i) % ring_.size()];
    if (s.presented_ms > now_ms - span_ms && s.presented_ms <= now_ms) errors.push_back(s.presented_ms - s.due_ms);
  }
  PacingFigures f;
  f.frames = errors.size();
  f.median_ms = Percentile(errors, 0.5);
  f.p99_ms = Percentile(std::move(errors), 0.99);
  f.late = late_;
  f.dropped = dropped_;
  return f;
}

void RefreshEstimate::Repaint(double ms) {
  // A gap left out still moves last_, so the next interval counts from this repaint.
  if (last_ && ms > *last_ && ms - *last_ <= kLongestMs) {
    if (intervals_.size() < kKept) {
      intervals_.push_back(ms - *last_);
    } else {
      intervals_[next_] = ms - *last_;
    }
    // Advances while the ring fills too, so it is back at 0, the oldest interval, when overwriting
    // starts.
    next_ = (next_ + 1) % kKept;
  }
  last_ = ms;
}

void RefreshEstimate::Reset() {
  intervals_.clear();
  next_ = 0;
  last_.reset();
}

std::optional<double> RefreshEstimate::Hz() const {
  // A handful of intervals before saying anything.
  if (intervals_.size() < 8) return std::nullopt;
  const double median = Percentile(intervals_, 0.5);
  if (median <= 0) return std::nullopt;
  return 1000.0 / median;
}

std::vector<std::string> PacingLines(const PacingFigures& f, double show_hz, const DisplayRate& display) {
  char line[96];
  std::vector<std::string> lines;
  std::snprintf(line, sizeof line, "PACING, last 5 s: %zu frames at %.2f Hz", f.frames, show_hz);
  lines.emplace_back(line);
  if (f.frames == 0) {
    lines.emplace_back("no frame presented");
  } else {
    std::snprintf(line, sizeof line, "error median %.2f ms, 99th pct %.2f ms", f.median_ms, f.p99_ms);
    lines.emplace_back(line);
  }
  std::snprintf(line, sizeof line, "%llu late, %llu never shown, since F2", static_cast<unsigned long long>(f.late),
                static_cast<unsigned long long>(f.dropped));
  lines.emplace_back(line);
  switch (display.source) {
    case DisplayRate::Source::kSystem:
      std::snprintf(line, sizeof line, "display %.0f Hz", display.hz);
      break;
    case DisplayRate::Source::kEstimate:
      std::snprintf(line, sizeof line, "display about %.1f Hz (estimated)", display.hz);
      break;
    case DisplayRate::Source::kUnknown:
      std::snprintf(line, sizeof line, "display rate not told");
      break;
  }
  lines.emplace_back(line);
  return lines;
}

}  // namespace kobrix
