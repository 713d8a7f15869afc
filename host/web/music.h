// The music on the page's WebAudio output: the host renders it ahead, between
// the show's waits, into the page's buffer at the output's rate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "display/music_backend.h"
#include "host/music/looping_module.h"

namespace kobrix {

class WebMusic final : public MusicBackend {
 public:
  explicit WebMusic(std::string interpolation) : interpolation_(std::move(interpolation)) {}

  bool Start(const std::filesystem::path& module, Ticks now) override;
  void Stop(Ticks now) override;

  // Interleaved 16-bit stereo frames at rate; empty when nothing plays.
  std::span<const int16_t> Render(int rate, int frames);
  // After a jump: the module on where it would be at now.
  void SeekTo(Ticks now);
  // Paused, nothing is rendered and the module stays where it was.
  void SetPaused(bool paused) { paused_ = paused; }
  // Called before a module is loaded: the page may still be downloading it.
  void SetArrivalWait(std::function<void(const std::filesystem::path&)> wait) { arrival_wait_ = std::move(wait); }

 private:
  std::function<void(const std::filesystem::path&)> arrival_wait_;
  std::string interpolation_;
  std::unique_ptr<LoopingModule> playing_;
  std::vector<int16_t> buffer_;
  bool paused_ = false;
  Ticks since_ = 0;  // when the module started
};

}  // namespace kobrix
