// The window's pacing readout (F2): each frame drawn into the window against
// its retrace on the show's clock, and the figures as a label's lines,
// refreshed about once a second. It only watches the frames go by.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "display/host.h"
#include "display/timebase.h"
#include "host/live/pacing.h"

struct SDL_Window;

namespace kobrix {

class WindowPacing {
 public:
  bool shown() const { return shown_; }
  // On with fresh counts, or off.
  void Toggle();
  // The frame of show time `time` in `mode` went to the screen just now;
  // origin is the real time of show time 0.
  void Presented(std::chrono::steady_clock::time_point origin, Ticks time, VideoMode mode);
  // The lines again when a second has passed since they were made (the
  // display's rate as the system tells it for the window's display).
  void Refresh(SDL_Window* window);
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void MakeLines(SDL_Window* window, std::chrono::steady_clock::time_point now);
  bool shown_ = false;
  PacingStats stats_;
  VideoMode mode_ = VideoMode::Text3;
  std::chrono::steady_clock::time_point made_{};
  std::vector<std::string> lines_;
};

// The display's refresh rate as SDL reports it for the window, 0 where it is not told.
int WindowRefreshRate(SDL_Window* window);

}  // namespace kobrix
