// Whole runs of the show on the demo data set, for the end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "display/timebase.h"
#include "show/program.h"

namespace kobrix::testing {

// The demo data set, made once per test program.
const std::filesystem::path& DemoData();
// A copy of the demo data set in a fresh directory, to damage.
std::filesystem::path CopyOfDemoData(const std::filesystem::path& into);

struct Event {
  Ticks time_us = 0;  // as the trace gives it
  std::string name;   // mode, frame, key, play, stop, exit
  std::vector<std::string> fields;
};

struct ShowRun {
  RunOutcome outcome;
  std::vector<Event> events;
  std::string trace;

  std::vector<const Event*> Named(const std::string& name) const;
  // "play KOBRIX07.RVX,stop,..." for the events of the given names.
  std::string Sequence(const std::vector<std::string>& names) const;
};

// Silent unless a music backend is given.
ShowRun RunShow(const std::string& keys, const std::filesystem::path& data, Ticks clock = 0,
                MusicBackend* music = nullptr);

// Keys for a run of the whole show: the menu answers, and for the VESA path a
// key that ends the last closing text. The time of that key comes from a
// first run that ends there for want of a key.
ShowRun RunWholeShow(const std::string& answers, const std::filesystem::path& data, Ticks clock = 0,
                     MusicBackend* music = nullptr);

}  // namespace kobrix::testing
