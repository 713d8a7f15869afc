// The window host's life: opening the window, choosing the drawing path,
// closing it. The rest of the host is one file per role: clock.cpp (the show's
// clock, pauses and replays), events.cpp (window events and keys), draw.cpp
// (the picture into the window), screenshot.cpp.
#include "host/window/host.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "host/picture/view.h"
#include "host/window/gamepad.h"
#include "host/window/gpu_probe.h"
#include "host/window/media_remote.h"

namespace kobrix {
namespace {

// Esc and the other keys are the show's own; the title says how to leave.
constexpr const char* kWindowTitle = "FaXoN'94 KOBRIXXeN Party Report (Ctrl+Q quits)";

}  // namespace

WindowHost::WindowHost(const RunOptions& run, const WindowOptions& options)
    : options_(options),
      scale_(run.scale),
      vesa_(!run.no_vesa),
      time_of_day_at_start_(run.clock_given ? run.clock : LocalTimeOfDay()),
      origin_(std::chrono::steady_clock::now()),
      volume_(run.volume) {
  for (const ScriptedKey& k : run.keys) schedule_.push_back({k.time, k.code, false});
}

std::unique_ptr<WindowHost> WindowHost::Create(const RunOptions& run, const WindowOptions& options,
                                               std::string& error) {
  std::unique_ptr<WindowHost> host(new WindowHost(run, options));
  if (!host->Open(error)) return nullptr;
  return host;
}

bool WindowHost::Open(std::string& error) {
  // On Windows the window takes the program's own icon, resource 1 (dist/windows/kobrix.rc.in).
  SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON, "1");
  SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON_SMALL, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // SDL falls back on drivers that show nothing when there is no display;
  // only take them when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    error = "no display found";
    return false;
  }
  int w = options_.window_width, h = options_.window_height;
  if (w == 0 || h == 0) {
    SDL_Rect desk{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &desk);
    std::tie(w, h) = DefaultWindowSize(desk.w, desk.h);
  }
  fullscreen_ = options_.fullscreen;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 320, 240);
  OpenGamepads();
  OpenRemote();
  // No vsync: frames go out at the show's own rate (70 Hz in most of it),
  // never held to the monitor's.
  // The window's own surface takes our pixels as they are; asked of SDL, it
  // would put them through a renderer of its own first.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const bool try_gpu = options_.renderer == RendererChoice::Gpu ||
                       (options_.renderer == RendererChoice::Auto && GraphicsProcessorMayDraw(window_));
  if (try_gpu) {
    const Uint32 want = SDL_RENDERER_TARGETTEXTURE |
                        (options_.renderer == RendererChoice::Auto ? SDL_RENDERER_ACCELERATED : 0);
    renderer_ = SDL_CreateRenderer(window_, -1, want);
    if (!renderer_ && options_.renderer == RendererChoice::Gpu) {
      error = SDL_GetError();
      return false;
    }
    // A rasteriser on the CPU behind a GPU renderer costs several times
    // what scaling on the CPU does: more memory, more time per frame.
    if (renderer_ && options_.renderer == RendererChoice::Auto && RendersInSoftware(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  if (!renderer_) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s || s->format->BytesPerPixel != 4 || s->format->Rmask != 0xFF0000 || s->format->Gmask != 0xFF00 ||
        s->format->Bmask != 0xFF) {
      // A surface we cannot draw on as it is: let SDL's software renderer convert.
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (!renderer_) {
        error = SDL_GetError();
        return false;
      }
    }
  }
  return true;
}

WindowHost::~WindowHost() {
  gamepads_.reset();
  remote_.reset();
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowHost::SetMusic(MusicControls* music) {
  music_ = music;
  if (!music_) return;
  music_->SetVolume(muted_ ? 0 : volume_);
  music_->SetOnUnplayable([this](const std::string& text) { Note(NoteKind::kMusic, text); });
}

}  // namespace kobrix
