#include "host/web/pacing.h"

#include <algorithm>

namespace kobrix {
namespace {

Ticks Period(VideoMode mode) { return mode == VideoMode::Vesa101h ? kPeriodVesa : kPeriodText; }
double Ms(Ticks t) { return static_cast<double>(t) * 1000.0 / static_cast<double>(kTicksPerSecond); }

// More than the page holds back: it draws only the last frame before a repaint.
constexpr size_t kMostWaiting = 64;

}  // namespace

PagePacing& ThePagePacing() {
  static PagePacing pacing;
  return pacing;
}

void PagePacing::Show(bool on) {
  shown_ = on;
  stats_.Reset();
  refresh_.Reset();
  waiting_.clear();
}

void PagePacing::Handed(uint64_t frame, Ticks time, VideoMode mode, double start_ms) {
  if (!shown_) return;
  mode_ = mode;
  if (!waiting_.empty() && waiting_.back().frame >= frame) waiting_.clear();  // a new run, or a jump
  if (waiting_.size() == kMostWaiting) waiting_.pop_front();
  waiting_.push_back({frame, {start_ms + Ms(time), 0, start_ms + Ms(time + Period(mode))}});
}

void PagePacing::OnCanvas(uint64_t frame, double now_ms) {
  if (!shown_) return;
  // A frame drawn otherwise (where a jump landed) leaves the ones before it
  // uncounted: the jump, not the repaint, passed them by.
  const bool handed =
      std::any_of(waiting_.begin(), waiting_.end(), [&](const Handover& h) { return h.frame == frame; });
  while (!waiting_.empty() && waiting_.front().frame < frame) {
    if (handed) stats_.Dropped();
    waiting_.pop_front();
  }
  if (waiting_.empty() || waiting_.front().frame != frame) return;
  PresentSample s = waiting_.front().times;
  waiting_.pop_front();
  s.presented_ms = now_ms;
  stats_.Presented(s);
}

std::string PagePacing::Text(double now_ms) const {
  const std::optional<double> hz = refresh_.Hz();
  const DisplayRate rate = hz ? DisplayRate{DisplayRate::Source::kEstimate, *hz} : DisplayRate{};
  const double show_hz = static_cast<double>(kTicksPerSecond) / static_cast<double>(Period(mode_));
  std::string text;
  for (const std::string& line : PacingLines(stats_.Figures(now_ms), show_hz, rate)) text += line + '\n';
  return text;
}

}  // namespace kobrix
