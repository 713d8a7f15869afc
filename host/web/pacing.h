// The page's pacing readout (F2, page/pacing.js): the frames the program hands
// to the page against their retraces on the page's clock, and when each got
// onto the canvas; the display's rate from the page's repaints. Only watches.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "display/host.h"
#include "display/timebase.h"
#include "host/live/pacing.h"

namespace kobrix {

class PagePacing {
 public:
  void Show(bool on);
  bool shown() const { return shown_; }
  // The frame of show time `time` goes to the page; show time 0 was at
  // start_ms on the page's clock (performance.now()).
  void Handed(uint64_t frame, Ticks time, VideoMode mode, double start_ms);
  // The page put the frame on the canvas at now_ms; the ones handed before it
  // and not yet there never will be.
  void OnCanvas(uint64_t frame, double now_ms);
  void Repaint(double ms) { refresh_.Repaint(ms); }
  // The readout's lines, each ending in a newline.
  std::string Text(double now_ms) const;

 private:
  struct Handover {
    uint64_t frame;
    PresentSample times;
  };
  bool shown_ = false;
  PacingStats stats_;
  RefreshEstimate refresh_;
  std::deque<Handover> waiting_;
  VideoMode mode_ = VideoMode::Text3;
};

// The one the page's run and its calls share.
PagePacing& ThePagePacing();

}  // namespace kobrix
