// The other platform interface beside Host: what makes the music's sound
// (nothing, an audio device, or a WAV file rendered in the show's time). The
// show's module player drives it; hosts provide it.
#pragma once

#include <filesystem>

#include "display/timebase.h"

namespace kobrix {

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

}  // namespace kobrix
