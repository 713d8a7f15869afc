// The music of a headless run as a WAV file, rendered in the show's virtual
// time (see TimedMusic), at 44100 samples per second unless asked otherwise.
// Into a stream (a FIFO, a pipe, /dev/null) the header goes first with the
// sizes a stream of unknown length has, and is not completed at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/music_backend.h"
#include "host/platform/output_file.h"
#include "host/music/looping_module.h"
#include "host/music/timed.h"

namespace kobrix {

inline constexpr int kWavSampleRate = 44100;

// Frames of the WAV output up to tick t.
inline constexpr int64_t WavFramesAt(Ticks t) { return t * kWavSampleRate / kTicksPerSecond; }

class WavMusic final : public TimedMusic {
 public:
  explicit WavMusic(std::string interpolation, int sample_rate = kWavSampleRate)
      : TimedMusic(std::move(interpolation), sample_rate) {}
  ~WavMusic() override;

  // Returns false with the reason in error when the file cannot be written.
  bool Open(const std::filesystem::path& file, std::string& error);
  // Renders up to the end of the run, completes the header and puts the file
  // in place (a file that failed never appears).
  bool Finish(Ticks now, std::string& error);

 private:
  void Write(std::span<const int16_t> interleaved) override;
  // After a failed write (a full disk) the rest is not rendered: Finish reports it.
  bool Accepting() const override { return out_.is_open() && write_error_.empty(); }
  void Flush();

  platform::OutputFile out_;
  std::vector<unsigned char> pending_;  // bytes not yet written
  std::filesystem::path path_;
  std::string write_error_;  // why the first failed write failed
};

// A module from its start for `length`, rendered as --audio renders the show's
// music (the same player and interpolation, at kWavSampleRate), as the bytes of
// a WAV file. False, with why, when the module cannot be played.
bool RenderModuleWav(const std::filesystem::path& module, Ticks length, const std::string& interpolation,
                     std::vector<uint8_t>& wav, std::string& error);

// The music of a headless run without --audio: each module is probed to learn
// whether it would load, so the show does what it would do with sound (the
// player counts as playing only then), and nothing is rendered.
class ProbedSilence final : public MusicBackend {
 public:
  bool Start(const std::filesystem::path& module, Ticks) override {
    std::string error;
    if (LoopingModule::Probe(module, error)) return true;
    ReportUnplayableModule(module, error);
    return false;
  }
  void Stop(Ticks) override {}
};

}  // namespace kobrix
