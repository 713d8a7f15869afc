// The music of a headless run rendered in the show's virtual time: at a rate
// of R samples per second, sample n belongs to tick n * 503500 / R, so the
// play and stop events of the trace line up with the sound to the sample.
// Silence is rendered while nothing plays. Where the samples go is up to the
// subclass (a WAV file, a capture's sound track).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "display/music_backend.h"
#include "display/timebase.h"
#include "host/music/looping_module.h"

namespace kobrix {

class TimedMusic : public MusicBackend {
 public:
  TimedMusic(std::string interpolation, int sample_rate)
      : interpolation_(std::move(interpolation)), sample_rate_(sample_rate) {}

  bool Start(const std::filesystem::path& module, Ticks now) override;
  void Stop(Ticks now) override;
  // Loudness in percent (100: as the player renders it).
  void SetVolume(int percent) { volume_ = percent; }
  // One gain after the volume, for the whole sound (--loudness; 1: none).
  void SetGain(double gain) { gain_ = gain; }
  // Renders every sample that belongs to a tick before now.
  void RenderTo(Ticks now);

  int sample_rate() const { return sample_rate_; }
  // Stereo frames rendered up to tick t.
  int64_t FramesAt(Ticks t) const { return t * sample_rate_ / kTicksPerSecond; }
  int64_t frames_rendered() const { return frames_rendered_; }

 protected:
  // Takes the next interleaved left/right frames.
  virtual void Write(std::span<const int16_t> interleaved) = 0;
  // Whether to render at all; a sink that failed may stop taking samples.
  virtual bool Accepting() const { return true; }
  void EndModule() { module_.reset(); }

 private:
  std::string interpolation_;
  int sample_rate_;
  int volume_ = 100;
  double gain_ = 1.0;
  int64_t frames_rendered_ = 0;
  std::unique_ptr<LoopingModule> module_;
};

}  // namespace kobrix
