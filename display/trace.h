// The event trace of a run: one line per event, the first field the time in
// whole microseconds. docs/trace.md describes the lines.
#pragma once

#include <string>
#include <string_view>

#include "display/timebase.h"

namespace kobrix {

// Where the trace's lines go. The host opens it (a file of the user's system),
// so the display model itself writes no file.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // Whole lines, each with its line end.
  virtual void Write(std::string_view lines) = 0;
  virtual void Flush() = 0;
};

class Trace {
 public:
  Trace() = default;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // The lines go to the sink from now on; it outlives the trace's use.
  void SetSink(TraceSink* sink) { sink_ = sink; }
  // Collects the lines in memory as well (tests).
  void OpenInMemory() { in_memory_ = true; }
  bool active() const { return !muted_ && (sink_ != nullptr || in_memory_); }
  // A muted trace takes no events (the window's replays of what was traced).
  void Mute(bool muted) { muted_ = muted; }

  void Event(Ticks t, std::string_view text);
  void Flush();
  const std::string& lines() const { return lines_; }

 private:
  TraceSink* sink_ = nullptr;
  bool in_memory_ = false;
  bool muted_ = false;
  std::string line_;
  std::string lines_;
};

}  // namespace kobrix
