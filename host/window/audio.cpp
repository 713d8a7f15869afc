#include "host/window/audio.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "display/path_text.h"
#include "host/music/volume.h"

namespace kobrix {

struct WindowMusic::Device {
  SDL_AudioDeviceID id = 0;
  int rate = 44100;
  // Read only by the callback, changed only under the device lock.
  LoopingModule* playing = nullptr;
  std::atomic<int> volume{100};

  ~Device() {
    if (id) SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  static void Callback(void* self, Uint8* stream, int len) {
    auto* d = static_cast<Device*>(self);
    if (!d->playing) {
      std::memset(stream, 0, static_cast<size_t>(len));
      return;
    }
    const std::span<int16_t> out(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 2);
    d->playing->Render(d->rate, out);
    ApplyVolume(out, d->volume.load(std::memory_order_relaxed));
  }
};

namespace {

// Opens the default device on a thread of its own; says why not (once a run, when say is set).
template <typename Device>
std::future<std::unique_ptr<Device>> OpenDevice(bool say) {
  return std::async(std::launch::async, [say] {
    std::unique_ptr<Device> d;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (say) std::fprintf(stderr, "kobrix: no audio device (%s); the show runs silent\n", SDL_GetError());
      return d;
    }
    d = std::make_unique<Device>();
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;  // about 23 ms: no crackle, little delay
    want.callback = &Device::Callback;
    want.userdata = d.get();
    d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (d->id == 0) {
      if (say) std::fprintf(stderr, "kobrix: no audio device (%s); the show runs silent\n", SDL_GetError());
      d.reset();
      return d;
    }
    d->rate = have.freq;
    SDL_PauseAudioDevice(d->id, 0);
    return d;
  });
}

}  // namespace

WindowMusic::WindowMusic(std::string interpolation)
    : interpolation_(std::move(interpolation)), opening_(OpenDevice<Device>(true)) {}

void WindowMusic::ReopenIfLost() {
  if (!opened_) return;  // still opening
  if (device_ && SDL_GetAudioDeviceStatus(device_->id) != SDL_AUDIO_STOPPED) return;
  Stop(0);
  device_.reset();
  modules_.clear();
  opened_ = false;
  // Said once: a loop that plays for hours does not repeat it every round.
  opening_ = OpenDevice<Device>(false);
}

WindowMusic::~WindowMusic() { Close(); }

WindowMusic::Device* WindowMusic::device() {
  if (!opened_) {
    device_ = opening_.get();
    opened_ = true;
    if (device_) device_->volume.store(volume_, std::memory_order_relaxed);
  }
  return device_.get();
}

void WindowMusic::Play(LoopingModule* module) {
  Device* d = device();
  if (!d) return;
  SDL_LockAudioDevice(d->id);
  d->playing = module;
  SDL_UnlockAudioDevice(d->id);
}

bool WindowMusic::Start(const std::filesystem::path& module, Ticks now) {
  Device* d = device();
  if (!d) return false;
  Stop(now);
  auto known = modules_.find(module);
  if (!replaying_ || known == modules_.end()) {
    // Live, the file is read again each time, as the show reads it when the music starts.
    std::string error;
    std::unique_ptr<LoopingModule> m = LoopingModule::Load(module, interpolation_, error);
    if (!m && !replaying_) ReportUnplayableModule(module, error);
    if (!m) unplayable_[module] = error;
    modules_[module] = std::move(m);  // not playing (Stop above), so it may go
    known = modules_.find(module);
  }
  if (!known->second) {
    silent_ = module;
    if (!replaying_) SayUnplayable(module);
    return false;
  }
  playing_ = Playing{module, now};
  if (!replaying_) {
    known->second->SeekTo(0);
    Play(known->second.get());
  }
  return true;
}

void WindowMusic::SayUnplayable(const std::filesystem::path& module) {
  if (!say_ || !said_.insert(module).second) return;
  // The file's name and, short, why: the line on stderr has the rest.
  const std::string& why = unplayable_[module];
  std::error_code ec;
  std::string what = "cannot be read";
  if (!std::filesystem::exists(module, ec)) {
    what = "is missing";
  } else if (why.find("is no module the player can load") != std::string::npos) {
    what = "is no module the player can load";
  } else if (why.find("is too large for a module") != std::string::npos) {
    what = "is too large for a module";
  } else if (why.find("is not a regular file") != std::string::npos) {
    what = "is not a regular file";
  }
  const std::string text = "no music: " + PathText(module.filename()) + " " + what;
  if (what == "is missing") std::fprintf(stderr, "kobrix: %s\n", text.c_str());
  say_(text);
}

void WindowMusic::Stop(Ticks) {
  silent_.reset();
  playing_.reset();
  Play(nullptr);
}

void WindowMusic::BeginReplay() {
  replaying_ = true;
  Stop(0);
}

void WindowMusic::EndReplay(Ticks now) {
  replaying_ = false;
  if (silent_) SayUnplayable(*silent_);
  if (!playing_) return;
  LoopingModule* m = modules_[playing_->file].get();
  if (!m) return;
  m->SeekTo(static_cast<double>(now - playing_->since) / kTicksPerSecond);
  Play(m);
}

// Neither waits for the device to open: the show cannot start its music
// while paused, and the volume is set on the device once it is there.
void WindowMusic::SetPaused(bool paused) {
  if (opened_ && device_) SDL_PauseAudioDevice(device_->id, paused ? 1 : 0);
}

void WindowMusic::SetVolume(int percent) {
  volume_ = percent;
  if (opened_ && device_) device_->volume.store(percent, std::memory_order_relaxed);
}

void WindowMusic::Close() {
  if (!device()) return;
  Stop(0);
  device_.reset();
  modules_.clear();
}

}  // namespace kobrix
