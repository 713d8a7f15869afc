/*
 * Measures, while the readout is shown, how each presented frame falls against the show's
 * retraces. Presented feeds the frame's times into the counts and keeps its mode; Refresh has
 * MakeLines turn the counts into text. Both return at once while the readout is off, and Toggle
 * clears counts and lines either way.
 */
#include "host/window/pacing.h"

#include <SDL2/SDL.h>

namespace kobrix {
namespace {

double Ms(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

Ticks Period(VideoMode mode) { return mode == VideoMode::Vesa101h ? kPeriodVesa : kPeriodText; }

}  // namespace

int WindowRefreshRate(SDL_Window* window) {
  SDL_DisplayMode mode{};
  if (window && SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  // SDL gives a negative index on failure; the first display is asked then, as it is without a
  // window.
  const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return 0;
}

void WindowPacing::Toggle() {
  shown_ = !shown_;
  stats_.Reset();
  lines_.clear();
  made_ = {};
}

void WindowPacing::Presented(std::chrono::steady_clock::time_point origin, Ticks time, VideoMode mode) {
  if (!shown_) return;
  const double presented = Ms(std::chrono::steady_clock::now());
  // Due and next lie one period of the mode apart, both counted from origin.
  const double due = Ms(origin + std::chrono::nanoseconds(TicksToNanos(time)));
  const double next = Ms(origin + std::chrono::nanoseconds(TicksToNanos(time + Period(mode))));
  stats_.Presented({due, presented, next});
  mode_ = mode;
}

void WindowPacing::Refresh(SDL_Window* window) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // Empty lines are made without the wait, so the readout has text right after Toggle.
  if (!lines_.empty() && now - made_ < std::chrono::seconds(1)) return;
  MakeLines(window, now);
}

void WindowPacing::MakeLines(SDL_Window* window, std::chrono::steady_clock::time_point now) {
  made_ = now;
  const int hz = WindowRefreshRate(window);
  // An unknown rate (0) stays a default DisplayRate rather than passing as the system's.
  const DisplayRate rate = hz > 0 ? DisplayRate{DisplayRate::Source::kSystem, static_cast<double>(hz)} : DisplayRate{};
  const double show_hz = static_cast<double>(kTicksPerSecond) / static_cast<double>(Period(mode_));
  lines_ = PacingLines(stats_.Figures(Ms(now)), show_hz, rate);
}

}  // namespace kobrix
