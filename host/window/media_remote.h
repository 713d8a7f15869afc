// The window offered to the desktop's media controls over MPRIS (D-Bus's
// session bus): play, pause, next, previous, stop, with the part on the
// screen as the track's title. Without a session bus (or a build without
// libdbus) there is none, and nothing is said about it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/timebase.h"

namespace kobrix {

class MediaRemote {
 public:
  // nullptr when no session bus is there to connect to.
  static std::unique_ptr<MediaRemote> Connect();
  virtual ~MediaRemote() = default;

  enum class Asked { kPlayPause, kPlay, kPause, kNext, kPrevious, kStop, kQuit, kRaise };
  // What the player shows, for the desktop to read.
  struct State {
    bool paused = false;
    int part = -1;  // -1 before the menu
    std::string title;
    Ticks position = 0;
    int volume = 100;  // percent
  };
  // Answers the calls that arrived and returns what they ask, in order;
  // never waits. A change of the state is signalled to the desktop.
  virtual std::vector<Asked> Poll(const State& state) = 0;
};

}  // namespace kobrix
