// The module player as the show calls it: Play(file), Stop. What actually
// makes the sound is the host's MusicBackend (display/music_backend.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "display/music_backend.h"

namespace kobrix {

class Display;
class FileSystem;
class Trace;

class MusicPlayer {
 public:
  MusicPlayer(Display& display, FileSystem& files, MusicBackend& backend)
      : display_(display), files_(files), backend_(backend) {}

  // Announces itself on the text output, ends the run with the run-time error
  // report when a file error is pending, pauses 50 ms, then loads and starts.
  void Play(std::string_view file);
  void Stop();
  bool playing() const { return playing_; }

 private:
  Display& display_;
  FileSystem& files_;
  MusicBackend& backend_;
  bool playing_ = false;
};

}  // namespace kobrix
