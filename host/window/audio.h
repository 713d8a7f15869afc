// The music on the machine's audio device: the module is rendered in the
// device's callback, which never waits for the show.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "display/music_backend.h"
#include "host/music/looping_module.h"
#include "host/window/host.h"

namespace kobrix {

class WindowMusic final : public MusicBackend, public MusicControls {
 public:
  // Opens the default audio device on a thread of its own, so the window
  // and the menu need not wait for it.
  explicit WindowMusic(std::string interpolation);
  ~WindowMusic() override;
  WindowMusic(const WindowMusic&) = delete;
  WindowMusic& operator=(const WindowMusic&) = delete;

  bool Start(const std::filesystem::path& module, Ticks now) override;
  void Stop(Ticks now) override;
  // Stops the music and closes the device.
  void Close();
  // Between two rounds of a loop: a device that was never there, or that
  // went away (unplugged, its server gone), is looked for again.
  void ReopenIfLost();

  void SetPaused(bool paused) override;
  void SetVolume(int percent) override;
  // Once for each module of the run: when it is to play live, or when a
  // replay ends where it would be playing.
  void SetOnUnplayable(std::function<void(const std::string&)> say) override { say_ = std::move(say); }

  // While the show is replayed, silent: only which module plays since when is
  // kept, and the modules loaded once are not loaded again.
  void BeginReplay();
  // Goes on with the module that would be playing at show time now, where it would be.
  void EndReplay(Ticks now);

 private:
  struct Device;
  Device* device();  // nullptr when there is none; reports that once
  void Play(LoopingModule* module);
  void SayUnplayable(const std::filesystem::path& module);

  std::string interpolation_;
  bool replaying_ = false;
  int volume_ = 100;
  // Every module loaded in this run, by file (nullptr: it could not be loaded).
  std::map<std::filesystem::path, std::unique_ptr<LoopingModule>> modules_;
  std::map<std::filesystem::path, std::string> unplayable_;  // why, by file
  std::optional<std::filesystem::path> silent_;              // the module that would play now
  std::set<std::filesystem::path> said_;
  std::function<void(const std::string&)> say_;
  struct Playing {
    std::filesystem::path file;
    Ticks since = 0;
  };
  std::optional<Playing> playing_;
  std::future<std::unique_ptr<Device>> opening_;
  std::unique_ptr<Device> device_;
  bool opened_ = false;
};

}  // namespace kobrix
