// The music of a headless run as a WAV file, rendered in the show's virtual
// time: sample n belongs to tick n * 503500 / 44100, so the play and stop
// events of the trace line up with the audio to the sample.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "display/music_backend.h"
#include "host/openmpt_module.h"

namespace kobrix {

inline constexpr int kWavSampleRate = 44100;

// Frames of the WAV output up to tick t.
inline constexpr int64_t WavFramesAt(Ticks t) { return t * kWavSampleRate / kTicksPerSecond; }

class WavMusic final : public MusicBackend {
 public:
  explicit WavMusic(std::string interpolation) : interpolation_(std::move(interpolation)) {}
  ~WavMusic() override;

  // Returns false with the reason in error when the file cannot be written.
  bool Open(const std::filesystem::path& file, std::string& error);
  bool Start(const std::filesystem::path& module, Ticks now) override;
  void Stop(Ticks now) override;
  // Renders up to the end of the run and completes the header.
  bool Finish(Ticks now, std::string& error);

  // Why the last Start found no module, for a message.
  const std::string& load_error() const { return load_error_; }

 private:
  void RenderTo(Ticks now);
  void NoteWriteError();

  std::string interpolation_;
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  int64_t frames_written_ = 0;
  int write_error_ = 0;  // errno of the first failed write
  std::unique_ptr<LoopingModule> module_;
  std::string load_error_;
};

// The music of a headless run without --audio: each module is loaded to learn
// whether it would play, so the show does what it would do with sound (the
// player counts as playing only then), and nothing is rendered.
class ProbedSilence final : public MusicBackend {
 public:
  explicit ProbedSilence(std::string interpolation) : interpolation_(std::move(interpolation)) {}
  bool Start(const std::filesystem::path& module, Ticks) override {
    std::string error;
    return LoopingModule::Load(module, interpolation_, error) != nullptr;
  }
  void Stop(Ticks) override {}

 private:
  std::string interpolation_;
};

}  // namespace kobrix
