#include "host/window/host.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "display/colour.h"
#include "display/display.h"
#include "host/run/end_signal.h"
#include "host/picture/png.h"
#include "host/window/keys.h"
#include "host/picture/view.h"
#include "host/window/gpu_probe.h"
#include "host/picture/font.h"
#include "host/picture/text_screen.h"

namespace kobrix {
namespace {

constexpr const char* kWindowTitle = "FaXoN'94 KOBRIXXeN Party Report";

// A wait never sleeps longer than this between looks at the window's events;
// the show's own waits are a retrace long at most, so it seldom matters.
constexpr auto kLongestNap = std::chrono::milliseconds(50);

Ticks LocalTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  const auto sub = now - std::chrono::system_clock::from_time_t(secs);
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sub).count();
  return (static_cast<Ticks>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * kTicksPerSecond +
         NanosToTicks(std::clamp<int64_t>(ns, 0, 999999999));
}

// A line of the text screen's font, light on a dark box, scale pixels per pixel.
std::vector<uint32_t> LabelPixels(std::string_view text, int scale, int& w, int& h) {
  constexpr int kPad = 4;
  const int uw = static_cast<int>(text.size()) * kGlyphWidth + 2 * kPad, uh = kGlyphHeight + 2 * kPad;
  w = uw * scale;
  h = uh * scale;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0x202020);
  for (int y = 0; y < h; ++y) {
    const int gy = y / scale - kPad;
    if (gy < 0 || gy >= kGlyphHeight) continue;
    for (int x = 0; x < w; ++x) {
      const int gx = x / scale - kPad;
      if (gx < 0 || gx >= static_cast<int>(text.size()) * kGlyphWidth) continue;
      const Glyph& g = GlyphOf(static_cast<uint8_t>(text[gx / kGlyphWidth]));
      if (g[gy] & (0x80 >> (gx % kGlyphWidth))) px[static_cast<size_t>(y) * w + x] = 0xFFFFFF;
    }
  }
  return px;
}

constexpr const char* kPausedLabel = "PAUSED";

}  // namespace

SdlHost::SdlHost(const Options& options)
    : options_(options),
      time_of_day_at_start_(options.clock_given ? options.clock : LocalTimeOfDay()),
      origin_(std::chrono::steady_clock::now()),
      volume_(options.volume) {
  for (const ScriptedKey& k : options.keys) schedule_.push_back({k.time, k.code, false});
}

std::unique_ptr<SdlHost> SdlHost::Create(const Options& options, std::string& error) {
  std::unique_ptr<SdlHost> host(new SdlHost(options));
  if (!host->Open(error)) return nullptr;
  return host;
}

bool SdlHost::Open(std::string& error) {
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

SdlHost::~SdlHost() {
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Ticks SdlHost::Now() { return now_; }

Ticks SdlHost::TimeOfDay() { return (time_of_day_at_start_ + now_) % (24 * 3600 * kTicksPerSecond); }

void SdlHost::SetMusic(MusicControls* music) {
  music_ = music;
  if (music_) music_->SetVolume(muted_ ? 0 : volume_);
}

void SdlHost::BeginReplay(Ticks target, bool paused) {
  replay_to_ = std::max<Ticks>(target, 0);
  now_ = sleeping_to_ = 0;
  paused_ = false;
  paused_after_replay_ = paused;
  // Keys typed after the target are undone with the rest of that time.
  std::erase_if(schedule_, [&](const ScheduledKey& k) { return k.typed_live && k.time > *replay_to_; });
  next_key_ = 0;
  blink_.Invalidate();  // the first frame drawn again is converted whole
}

void SdlHost::GoLive() {
  const Ticks target = *replay_to_;
  replay_to_.reset();
  origin_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(TicksToNanos(target));
  window_dirty_ = true;
  surface_ = nullptr;
  paused_ = paused_after_replay_;
  paused_after_replay_ = false;
  // Landing paused, the music sought below must not sound until the pause ends.
  if (paused_ && music_) music_->SetPaused(true);
  if (mode_) {
    if (!shown_) {
      SDL_ShowWindow(window_);
      shown_ = true;
    }
    Redraw();
  }
  if (on_live_) on_live_(target);
}

bool SdlHost::WantsFrames() const {
  // Replayed, only the frame on screen at the target is needed: one of the last period's.
  return !replay_to_ || now_ + kPeriodVesa > *replay_to_;
}

void SdlHost::ThrowIfEnding() { ThrowIfEndSignalled(); }

void SdlHost::SleepUntil(Ticks t) {
  ThrowIfEnding();
  t = std::max(t, now_);
  if (replay_to_) {
    if (t <= *replay_to_) {
      now_ = t;
      return;
    }
    GoLive();
  }
  sleeping_to_ = t;
  for (;;) {
    HandleEvents();
    ThrowIfEnding();
    if (paused_) {
      WhilePaused();
      continue;
    }
    const auto deadline = origin_ + std::chrono::nanoseconds(TicksToNanos(t));
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_until(std::min(deadline, now + kLongestNap));
  }
  now_ = t;
}

void SdlHost::WhilePaused() {
  const auto began = std::chrono::steady_clock::now();
  if (music_) music_->SetPaused(true);
  // However the pause ends (a key, a jump, the window closed), the music and
  // the clock go on from where they stopped.
  struct Resume {
    SdlHost& h;
    std::chrono::steady_clock::time_point began;
    ~Resume() {
      h.origin_ += std::chrono::steady_clock::now() - began;
      h.paused_ = false;
      if (h.music_) h.music_->SetPaused(false);
      h.window_dirty_ = true;
      h.surface_ = nullptr;
      if (h.mode_) h.Redraw();
    }
  } resume{*this, began};
  window_dirty_ = true;
  if (mode_) Redraw();
  while (paused_) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(kLongestNap.count()))) HandleEvent(e);
    ThrowIfEnding();
    if (paused_ && window_dirty_ && mode_) Redraw();
  }
}

std::optional<uint8_t> SdlHost::TakeArrivedKey() {
  ThrowIfEnding();
  if (next_key_ < schedule_.size() && schedule_[next_key_].time <= now_) return schedule_[next_key_++].code;
  return std::nullopt;
}

Ticks SdlHost::NextKeyTime() {
  // Only the typed-ahead keys are known in advance, in a replay as live.
  for (size_t i = next_key_; i < schedule_.size(); ++i) {
    if (!schedule_[i].typed_live) return schedule_[i].time;
  }
  return kKeyTimeUnknown;
}

void SdlHost::HandleEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

void SdlHost::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw ProgramExit{0, "", "kobrix: window closed"};
    case SDL_KEYDOWN:
      HandleKeyDown(e);
      break;
    case SDL_TEXTINPUT:
      // Alt+Enter and the port's Ctrl keys never type anything, so all text is the show's.
      if (drop_text_ || paused_) {
        drop_text_ = false;
        break;
      }
      for (uint8_t c : TextToCp437(e.text.text)) {
        const auto at = std::upper_bound(schedule_.begin() + static_cast<std::ptrdiff_t>(next_key_), schedule_.end(),
                                         sleeping_to_, [](Ticks t, const ScheduledKey& k) { return t < k.time; });
        schedule_.insert(at, {sleeping_to_, c, true});
      }
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw ProgramExit{0, "", "kobrix: window closed"};
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED) {
        window_dirty_ = true;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      picture_dirty_ = true;
      window_dirty_ = true;
      break;
    default:
      break;
  }
}

void SdlHost::HandleKeyDown(const SDL_Event& e) {
  using A = KeyDownAction;
  const KeyDownAction a = ClassifyKeyDown(e.key.keysym.sym, e.key.keysym.mod);
  switch (a.kind) {
    case A::kNothing:
      return;
    case A::kToggleFullscreen:
      if (e.key.repeat) return;
      fullscreen_ = !fullscreen_;
      SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      window_dirty_ = true;
      return;
    case A::kQuit:
      throw ProgramExit{0, "", "kobrix: quit (Ctrl+Q)"};
    case A::kScreenshot:
      if (!e.key.repeat) SaveScreenshot();
      return;
    case A::kMute:
      if (!e.key.repeat) ChangeVolume(0, true);
      return;
    case A::kVolumeUp:
      ChangeVolume(10, false);
      return;
    case A::kVolumeDown:
      ChangeVolume(-10, false);
      return;
    case A::kSkipAhead:
      throw ShowJump{now_ + 10 * kTicksPerSecond, paused_};
    case A::kSkipBack:
      throw ShowJump{std::max<Ticks>(now_ - 10 * kTicksPerSecond, 0), paused_};
    case A::kPause:
      if (!e.key.repeat) paused_ = !paused_;
      return;
    case A::kCode:
    case A::kCharacterFollows:
      break;
  }
  if (paused_) {
    // As on the PC: any other key ends the pause and is gone.
    if (!e.key.repeat) paused_ = false;
    drop_text_ = a.kind == A::kCharacterFollows;
    return;
  }
  if (a.kind == A::kCode) {
    const auto at = std::upper_bound(schedule_.begin() + static_cast<std::ptrdiff_t>(next_key_), schedule_.end(),
                                     sleeping_to_, [](Ticks t, const ScheduledKey& k) { return t < k.time; });
    schedule_.insert(at, {sleeping_to_, a.code, true});
  }
}

void SdlHost::ChangeVolume(int step, bool toggle_mute) {
  if (toggle_mute) {
    muted_ = !muted_;
  } else {
    volume_ = std::clamp(volume_ + step, 0, 100);
    muted_ = false;
  }
  if (music_) music_->SetVolume(muted_ ? 0 : volume_);
  if (muted_) {
    std::fprintf(stderr, "kobrix: muted\n");
  } else {
    std::fprintf(stderr, "kobrix: volume %d%%\n", volume_);
  }
}

void SdlHost::SaveScreenshot() {
  if (!mode_ || pixels_.empty()) return;
  const std::filesystem::path& dir = options_.screenshot_dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto name = [&](const char* suffix) {
    char n[40];
    std::snprintf(n, sizeof n, "kobrix-%04d%s.png", screenshot_number_, suffix);
    return dir / n;
  };
  // The next number not taken, so earlier screenshots are never overwritten.
  while (std::filesystem::exists(name(""), ec) && screenshot_number_ < 1000000) ++screenshot_number_;
  auto write = [&](const std::filesystem::path& file, int w, int h, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
      rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
      rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
      rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    if (WriteRgbPng(file, w, h, rgb)) {
      std::fprintf(stderr, "kobrix: screenshot %s (frame %llu at %.3f s)\n", file.c_str(),
                   static_cast<unsigned long long>(shown_frame_),
                   static_cast<double>(shown_frame_time_) / kTicksPerSecond);
    } else {
      std::fprintf(stderr, "kobrix: cannot write screenshot %s\n", file.c_str());
    }
  };
  if (const int n = options_.screenshot_scale) {
    // As a 4:3 monitor shows it, through the sharp filter; written first, so
    // that both files are there once the picture's own is named.
    const ViewRect view{0, 0, 320 * n, 240 * n};
    Scaler scaler;
    scaler.Configure(width_, height_, view, ScaleFilter::Sharp);
    std::vector<uint32_t> out(static_cast<size_t>(view.w) * view.h);
    scaler.Draw(pixels_.data(), out.data(), view.w, 0, 0, width_, height_);
    write(name("-4x3"), view.w, view.h, out);
  }
  write(name(""), width_, height_, pixels_);
  ++screenshot_number_;
}

void SdlHost::Redraw() {
  if (renderer_) {
    Draw();
  } else {
    DrawOnSurface();
  }
}

bool SdlHost::UseMode(VideoMode mode) {
  if (mode_ == mode) return !renderer_ || picture_ != nullptr;
  mode_ = mode;
  PictureSize(mode, width_, height_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  prescaled_ = nullptr;
  prescale_x_ = prescale_y_ = 0;
  picture_ = nullptr;
  if (renderer_) {
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    if (!picture_) return false;
    SDL_SetTextureScaleMode(picture_, options_.scale == ScaleFilter::Nearest ? SDL_ScaleModeNearest
                                                                             : SDL_ScaleModeLinear);
  }
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  drawn_.clear();
  blink_.Invalidate();
  return true;
}

void SdlHost::Convert(const FrameView& f) {
  if (f.mode == VideoMode::Text3) {
    RenderTextScreen(f.picture, f.colours, f.cursor_col, f.cursor_row, TextBlinkAt(f.number), pixels_);
    return;
  }
  std::array<uint32_t, 256> lut;
  for (int i = 0; i < 256; ++i) {
    lut[i] = DacToRgb(f.colours, static_cast<size_t>(i));
  }
  const size_t n = std::min(pixels_.size(), f.picture.size());
  for (size_t i = 0; i < n; ++i) pixels_[i] = lut[f.picture[i]];
}

void SdlHost::Present(const FrameView& f) {
  if (!UseMode(f.mode)) return;
  if (blink_.NeedsConverting(f, f.picture_changed || f.colours_changed || replay_to_)) {
    Convert(f);
    picture_dirty_ = true;
  }
  shown_frame_ = f.number;
  shown_frame_time_ = f.time;
  if (replay_to_) return;  // drawn when the show goes live
  if (!picture_dirty_ && !window_dirty_) return;
  if (!shown_) {
    SDL_ShowWindow(window_);
    shown_ = true;
  }
  Redraw();
}

void SdlHost::DrawOnSurface() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  const ViewRect view = FitFourThree(s->w, s->h);
  const bool whole = s != surface_ || scaler_.view() != view || drawn_.size() != pixels_.size();
  ViewRect part{};
  if (whole || picture_dirty_) {
    int x0 = 0, y0 = 0, x1 = width_, y1 = height_;
    if (whole) {
      surface_ = s;
      scaler_.Configure(width_, height_, view, options_.scale);
      SDL_FillRect(s, nullptr, 0);
    } else {
      ChangedPart(pixels_.data(), drawn_.data(), width_, height_, x0, y0, x1, y1);
    }
    if (x0 < x1 && y0 < y1) {
      if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
      part = scaler_.Draw(pixels_.data(), static_cast<uint32_t*>(s->pixels), s->pitch / 4, x0, y0, x1, y1);
      if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    }
    drawn_ = pixels_;
  }
  if (whole || window_dirty_) {
    SDL_UpdateWindowSurface(window_);
  } else if (part.w > 0 && part.h > 0) {
    const SDL_Rect rect{part.x, part.y, part.w, part.h};
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }
  picture_dirty_ = false;
  window_dirty_ = false;
  if (paused_) DrawPausedLabel();
}

void SdlHost::DrawPausedLabel() {
  // In the window's top right corner, over the picture; the show's own picture
  // (and so a screenshot) never has it.
  int out_w = 0, out_h = 0;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  } else if (SDL_Surface* s = SDL_GetWindowSurface(window_)) {
    out_w = s->w;
    out_h = s->h;
  }
  const int scale = std::max(1, out_h / 300);
  int w = 0, h = 0;
  std::vector<uint32_t> px = LabelPixels(kPausedLabel, scale, w, h);
  const SDL_Rect at{out_w - w - 4 * scale, 4 * scale, w, h};
  if (at.x < 0 || at.y + h > out_h) return;
  if (renderer_) {
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return;
    SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
    SDL_RenderCopy(renderer_, t, nullptr, &at);
    SDL_DestroyTexture(t);
    return;
  }
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = 0; y < h; ++y) {
    std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(at.y + y) * s->pitch + at.x * 4,
                px.data() + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurfaceRects(window_, &at, 1);
}

void SdlHost::Draw() {
  if (picture_dirty_) {
    SDL_UpdateTexture(picture_, nullptr, pixels_.data(), width_ * 4);
    picture_dirty_ = false;
    prescaled_current_ = false;
  }
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const ViewRect v = FitFourThree(out_w, out_h);
  const SDL_Rect dst{v.x, v.y, v.w, v.h};
  SDL_Texture* shown = picture_;
  if (options_.scale == ScaleFilter::Sharp) {
    const auto [kx, ky] = SharpFactors(width_, height_, v);
    if (kx > 1 || ky > 1) {
      if (kx != prescale_x_ || ky != prescale_y_ || !prescaled_) {
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width_ * kx,
                                       height_ * ky);
        if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        prescale_x_ = kx;
        prescale_y_ = ky;
        prescaled_current_ = false;
      }
      if (prescaled_) {
        if (!prescaled_current_) {
          // Whole multiples by nearest neighbour keep every pixel crisp.
          SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
          SDL_SetRenderTarget(renderer_, prescaled_);
          SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
          SDL_SetRenderTarget(renderer_, nullptr);
          SDL_SetTextureScaleMode(picture_, SDL_ScaleModeLinear);
          prescaled_current_ = true;
        }
        shown = prescaled_;
      }
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &dst);
  if (paused_) DrawPausedLabel();
  SDL_RenderPresent(renderer_);
  window_dirty_ = false;
}

}  // namespace kobrix
