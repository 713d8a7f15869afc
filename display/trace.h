// The event trace of a run: one line per event, the first field the time in
// whole microseconds. docs/trace.md describes the lines.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "display/timebase.h"

namespace kobrix {

class Trace {
 public:
  Trace() = default;
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Returns false with errno set when the file cannot be written.
  bool Open(const std::filesystem::path& file);
  // Collects the lines in memory instead (tests).
  void OpenInMemory() { in_memory_ = true; }
  bool active() const { return !muted_ && (file_ != nullptr || in_memory_); }
  // A muted trace takes no events (the window's replays of what was traced).
  void Mute(bool muted) { muted_ = muted; }

  void Event(Ticks t, std::string_view text);
  void Flush();
  const std::string& lines() const { return lines_; }

 private:
  std::FILE* file_ = nullptr;
  bool in_memory_ = false;
  bool muted_ = false;
  std::string lines_;
};

}  // namespace kobrix
