/*
 * Plays the show in-process on a Rig and parses its text trace into events that tests can query by
 * name. RunWholeShow builds on RunShow, using a first run's trace to time the key for a second.
 * The FIFO helpers work in order: open the reader, await its first bytes, then read up to a mark.
 */
#include "tests/show/show_testing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <sstream>

#include "tests/testing.h"
#include "tools/data/demo/data_set.h"

namespace kobrix::testing {

const std::filesystem::path& DemoData() {
  static TempDir dir;
  // Runs once, on the first call; a failure is reported there, and later calls still return the
  // directory.
  static const bool made = [] {
    std::string error;
    if (!data::MakeDataSet(dir.path(), error)) ADD_FAILURE() << "demo data set: " << error;
    return true;
  }();
  (void)made;
  return dir.path();
}

std::filesystem::path CopyOfDemoData(const std::filesystem::path& into) {
  for (const auto& entry : std::filesystem::directory_iterator(DemoData())) {
    std::filesystem::copy_file(entry.path(), into / entry.path().filename());
  }
  return into;
}

// The pointers lead into events, so they hold only while this run lives and its events stay
// unchanged.
std::vector<const Event*> ShowRun::Named(const std::string& name) const {
  std::vector<const Event*> out;
  for (const auto& e : events) {
    if (e.name == name) out.push_back(&e);
  }
  return out;
}

std::string ShowRun::Sequence(const std::vector<std::string>& names) const {
  std::string out;
  for (const auto& e : events) {
    for (const auto& n : names) {
      if (e.name != n) continue;
      if (!out.empty()) out += ',';
      out += e.name;
      for (const auto& f : e.fields) out += ' ' + f;
    }
  }
  return out;
}

ShowRun RunShow(const std::string& keys, const std::filesystem::path& data, Ticks clock, MusicBackend* music) {
  Rig rig(Keys(keys), clock, data, music);
  ShowRun run;
  run.outcome = RunProgram(rig.m);
  run.trace = rig.trace.lines();
  std::istringstream in(run.trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Event e;
    words >> e.time_us >> e.name;
    for (std::string w; words >> w;) e.fields.push_back(w);
    run.events.push_back(std::move(e));
  }
  return run;
}

ShowRun RunWholeShow(const std::string& answers, const std::filesystem::path& data, Ticks clock,
                     MusicBackend* music) {
  ShowRun run = RunShow(answers, data, clock, music);
  if (answers.size() < 3 || answers[2] != '1' || run.outcome.code != 2) return run;
  // The VESA path ran dry at the last closing text: type a key just then.
  const Ticks at = run.events.back().time_us;
  return RunShow(answers + ",space@" + std::to_string(at / 1000000) + "." + [&] {
    char frac[8];
    // Padding to six digits keeps the microseconds in place: 12003450 gives 12.003450, not
    // 12.3450.
    std::snprintf(frac, sizeof frac, "%06lld", static_cast<long long>(at % 1000000));
    return std::string(frac);
  }(), data, clock, music);
}

int OpenFifoReader(const std::filesystem::path& fifo) { return open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

bool AwaitFirstBytes(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 60'000) != 1) return false;
  // Clearing the status flags drops O_NONBLOCK, so later reads block; close-on-exec is a
  // descriptor flag and stays.
  return fcntl(fd, F_SETFL, 0) == 0;
}

bool ReadUntil(int fd, std::string& text, std::string_view mark) {
  char buf[4096];
  // Searching the whole text again finds a mark split across two reads; bytes after the mark stay
  // in text.
  while (text.find(mark) == std::string::npos) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    text.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace kobrix::testing
