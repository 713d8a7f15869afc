// Whole runs of the show on the demo data set, for the end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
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

// A FIFO's reader, opened before the run opens the FIFO (which it refuses
// without one): the descriptor, or -1. Until the run has opened it a read
// would find the end of the stream: AwaitFirstBytes waits for its first
// bytes, and reads block from then on.
int OpenFifoReader(const std::filesystem::path& fifo);
bool AwaitFirstBytes(int fd);
// Reads from fd onto text until it holds mark (a trace event, " play "):
// false if the stream ends or fails first.
bool ReadUntil(int fd, std::string& text, std::string_view mark);

}  // namespace kobrix::testing
