// The module player as the show calls it: Init, Play(file), Stop. What
// actually makes the sound is a MusicBackend (silent, an audio device, or a
// WAV file rendered in the show's time).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "display/timebase.h"

namespace kobrix {

class Display;
class FileSystem;
class Trace;

class MusicBackend {
 public:
  virtual ~MusicBackend() = default;
  // Loads the module and starts it looping at time now. Returns false when it
  // cannot be loaded; nothing plays then.
  virtual bool Start(const std::filesystem::path& module, Ticks now) = 0;
  // Silences at once.
  virtual void Stop(Ticks now) = 0;
};

class SilentMusic final : public MusicBackend {
 public:
  bool Start(const std::filesystem::path&, Ticks) override { return false; }
  void Stop(Ticks) override {}
};

class MusicPlayer {
 public:
  MusicPlayer(Display& display, FileSystem& files, MusicBackend& backend)
      : display_(display), files_(files), backend_(backend) {}

  void Init() {}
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
