/*
 * Plays one looping module at a time through an SDL audio callback. A background task opens the
 * device at construction, and the first call that needs it waits for that task and takes over the
 * result. Start and Stop then swap the module under the device lock, so the callback finds a whole
 * module or none, and writes silence for none. Without a device, Start returns false and Stop does
 * nothing.
 */
#include "host/sdl_audio.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace kobrix {

struct SdlMusic::Device {
  SDL_AudioDeviceID id = 0;
  int rate = 44100;
  // Read only by the callback, changed only under the device lock.
  LoopingModule* playing = nullptr;
  std::unique_ptr<LoopingModule> owned;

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
    // len counts bytes: 4096 bytes are 2048 samples, or 1024 stereo frames.
    d->playing->Render(d->rate, std::span<int16_t>(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 2));
  }
};

SdlMusic::SdlMusic(std::string interpolation) : interpolation_(std::move(interpolation)) {
  opening_ = std::async(std::launch::async, [] {
    std::unique_ptr<Device> d;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "kobrix: no audio device (%s); the show runs silent\n", SDL_GetError());
      return d;
    }
    // Made only after the init has succeeded, since its destructor undoes that init.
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
      std::fprintf(stderr, "kobrix: no audio device (%s); the show runs silent\n", SDL_GetError());
      d.reset();
      return d;
    }
    d->rate = have.freq;
    SDL_PauseAudioDevice(d->id, 0);
    return d;
  });
}

SdlMusic::~SdlMusic() { Close(); }

SdlMusic::Device* SdlMusic::device() {
  if (!opened_) {
    // A future gives its result once, so opened_ guards this even when the result is null.
    device_ = opening_.get();
    opened_ = true;
  }
  return device_.get();
}

bool SdlMusic::Start(const std::filesystem::path& module, Ticks now) {
  Device* d = device();
  if (!d) return false;
  Stop(now);
  std::string error;
  std::unique_ptr<LoopingModule> m = LoopingModule::Load(module, interpolation_, error);
  if (!m) {
    std::error_code ec;
    if (std::filesystem::exists(module, ec)) std::fprintf(stderr, "kobrix: %s; no music\n", error.c_str());
    return false;
  }
  SDL_LockAudioDevice(d->id);
  d->playing = m.get();
  // Stop left owned empty, so no module is freed under the lock.
  d->owned.swap(m);
  SDL_UnlockAudioDevice(d->id);
  return true;
}

void SdlMusic::Stop(Ticks) {
  Device* d = device();
  if (!d) return;
  std::unique_ptr<LoopingModule> old;
  SDL_LockAudioDevice(d->id);
  d->playing = nullptr;
  old.swap(d->owned);
  SDL_UnlockAudioDevice(d->id);
  // old is freed here, outside the lock.
}

void SdlMusic::Close() {
  // A second call, such as the destructor's after an explicit Close, gets nullptr here and
  // returns.
  if (!device()) return;
  Stop(0);
  device_.reset();
}

}  // namespace kobrix
