// The music on the machine's audio device: the module is rendered in the
// device's callback, which never waits for the show.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "display/music_backend.h"
#include "host/openmpt_module.h"

namespace kobrix {

class SdlMusic final : public MusicBackend {
 public:
  // Opens the default audio device on a thread of its own, so the window
  // and the menu need not wait for it.
  explicit SdlMusic(std::string interpolation);
  ~SdlMusic() override;
  SdlMusic(const SdlMusic&) = delete;
  SdlMusic& operator=(const SdlMusic&) = delete;

  bool Start(const std::filesystem::path& module, Ticks now) override;
  void Stop(Ticks now) override;
  // Stops the music and closes the device.
  void Close();

 private:
  struct Device;
  Device* device();  // nullptr when there is none; reports that once

  std::string interpolation_;
  std::future<std::unique_ptr<Device>> opening_;
  std::unique_ptr<Device> device_;
  bool opened_ = false;
};

}  // namespace kobrix
