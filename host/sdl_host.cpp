/*
 * Runs the show in an SDL window against the steady clock. SleepUntil pumps the window's events:
 * they queue keys for TakeArrivedKey, mark the window for redrawing or end the run by an
 * exception. Present converts a frame into pixels_ only when its picture, colours or visible
 * blinking changed, then draws through the renderer's textures or, without a renderer, through the
 * scaler into the window's surface. Two flags link these steps, picture_dirty_ for new pixels and
 * window_dirty_ for a window to be redrawn; a redraw that an event asks for waits until the next
 * Present.
 */
#include "host/sdl_host.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "display/display.h"
#include "host/end_signal.h"
#include "host/png_writer.h"
#include "host/sdl_keys.h"
#include "host/sdl_layout.h"
#include "host/text_render.h"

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
  // 01:02:03 is 3723 whole seconds. The clamp keeps the fraction within one second even if
  // to_time_t rounded up and left ns negative.
  return (static_cast<Ticks>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * kTicksPerSecond +
         NanosToTicks(std::clamp<int64_t>(ns, 0, 999999999));
}

}  // namespace

SdlHost::SdlHost(const Options& options)
    : options_(options),
      start_(std::chrono::steady_clock::now()),
      time_of_day_at_start_(LocalTimeOfDay()),
      script_(options.keys) {}

std::unique_ptr<SdlHost> SdlHost::Create(const Options& options, std::string& error) {
  std::unique_ptr<SdlHost> host(new SdlHost(options));
  // On failure the host's destructor releases whatever Open had already made.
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
  // A zero in either size replaces both, and desk stays at 1024 by 768 if SDL cannot report the
  // usable area.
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
  // Without a graphics processor the window's own surface is the cheapest
  // way to the screen: put through a GL texture it would cost more than the
  // drawing, and SDL's software renderer redraws all of it every time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  SDL_RendererInfo info{};
  // Asking for acceleration is not taken as proof of it: a renderer that reports itself as
  // software is dropped, so that the window's surface is tried first.
  if (renderer_ && (SDL_GetRendererInfo(renderer_, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE))) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (!renderer_) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    // pixels_ holds 0x00RRGGBB words, which can go to the surface unconverted only if it has this
    // very layout.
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
  // Textures belong to the renderer and the renderer to the window, so they go in that order.
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Ticks SdlHost::Now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
  return NanosToTicks(ns.count());
}

// Started at 23:59:50, a run 20 seconds old reads 00:00:10. The system clock is read only at the
// start, so setting it during the run does not move this.
Ticks SdlHost::TimeOfDay() { return (time_of_day_at_start_ + Now()) % (24 * 3600 * kTicksPerSecond); }

void SdlHost::ThrowIfEnding() { ThrowIfEndSignalled(); }

void SdlHost::SleepUntil(Ticks t) {
  // The deadline counts from start_, not from this call, so late wake-ups do not add up. A wait of
  // 120 ms naps for about 50, 50 and 20 ms.
  const auto deadline = start_ + std::chrono::nanoseconds(TicksToNanos(t));
  for (;;) {
    // Comes before the deadline test, so a show that is running late still handles events at each
    // wait.
    HandleEvents();
    ThrowIfEnding();
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    std::this_thread::sleep_until(std::min(deadline, now + kLongestNap));
  }
}

std::optional<uint8_t> SdlHost::TakeArrivedKey() {
  ThrowIfEnding();
  if (script_next_ < script_.size()) {
    const Ticks now = Now();
    // Due scripted keys join the queue behind those already typed. The loop stops at the first one
    // not yet due, so the script must be in time order.
    while (script_next_ < script_.size() && script_[script_next_].time <= now) {
      keys_.push_back(script_[script_next_++].code);
    }
  }
  if (keys_.empty()) return std::nullopt;
  const uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void SdlHost::HandleEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

void SdlHost::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw ProgramExit{0, "", "kobrix: window closed"};
    case SDL_KEYDOWN: {
      // A held key repeats into the queue, but the full-screen switch ignores repeats, or holding
      // it would flip the window back and forth.
      const KeyDownAction a = ClassifyKeyDown(e.key.keysym.sym, e.key.keysym.mod);
      if (a.kind == KeyDownAction::kCode) {
        keys_.push_back(a.code);
      } else if (a.kind == KeyDownAction::kToggleFullscreen && !e.key.repeat) {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        window_dirty_ = true;
      }
      break;
    }
    case SDL_TEXTINPUT:
      // Alt+Enter never types anything, so all text is the show's.
      for (uint8_t c : TextToCp437(e.text.text)) keys_.push_back(c);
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

bool SdlHost::UseMode(VideoMode mode) {
  // A texture that could not be made is not tried again until the mode changes; Present skips the
  // frames until then.
  if (mode_ == mode) return !renderer_ || picture_ != nullptr;
  mode_ = mode;
  switch (mode) {
    case VideoMode::Text3: width_ = kTextImageWidth; height_ = kTextImageHeight; break;
    case VideoMode::Vga13h: width_ = kScreenWidth; height_ = kScreenHeight; break;
    case VideoMode::Vesa101h: width_ = kVesaWidth; height_ = kVesaHeight; break;
  }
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
  // Empty, it differs in size from pixels_, which makes DrawOnSurface redraw everything.
  // UINT64_MAX in blink_step_ likewise makes Present convert the next frame even if that reports
  // no change.
  drawn_.clear();
  blink_step_ = UINT64_MAX;
  return true;
}

void SdlHost::Convert(const FrameView& f) {
  if (f.mode == VideoMode::Text3) {
    RenderTextScreen(f.picture, f.colours, f.cursor_col, f.cursor_row, TextBlinkAt(f.number), pixels_);
    return;
  }
  // Each colour is converted once here rather than for each pixel. Colour 5, for example, comes
  // from bytes 15, 16 and 17 of f.colours.
  std::array<uint32_t, 256> lut;
  for (int i = 0; i < 256; ++i) {
    lut[i] = static_cast<uint32_t>(DacTo8Bit(f.colours[3 * i])) << 16 |
             static_cast<uint32_t>(DacTo8Bit(f.colours[3 * i + 1])) << 8 | DacTo8Bit(f.colours[3 * i + 2]);
  }
  // A picture shorter than the mode's size leaves the remaining pixels as they were.
  const size_t n = std::min(pixels_.size(), f.picture.size());
  for (size_t i = 0; i < n; ++i) pixels_[i] = lut[f.picture[i]];
}

void SdlHost::Present(const FrameView& f) {
  if (!UseMode(f.mode)) return;
  bool convert = f.picture_changed || f.colours_changed || blink_step_ == UINT64_MAX;
  if (f.mode == VideoMode::Text3) {
    // Worked out only along with a conversion and kept for the frames between.
    if (convert) blink_visible_ = TextBlinkVisible(f.picture, f.colours, f.cursor_col, f.cursor_row);
    const uint64_t step = TextBlinkStep(f.number);
    // A new blink step costs a conversion only when something on the screen blinks.
    if (step != blink_step_ && blink_visible_) convert = true;
    blink_step_ = step;
  } else {
    // Anything but UINT64_MAX will do here: it records that the mode's first frame has been
    // converted.
    blink_step_ = 0;
  }
  if (convert) {
    Convert(f);
    picture_dirty_ = true;
  }
  if (!picture_dirty_ && !window_dirty_) return;
  if (!shown_) {
    SDL_ShowWindow(window_);
    shown_ = true;
  }
  if (renderer_) {
    Draw();
  } else {
    DrawOnSurface();
  }
}

// Finds the smallest box, right and bottom edges exclusive, around the pixels that differ from
// drawn_. If only row 7 differs, in columns 10 to 20, x runs from 10 to 21 and y from 7 to 8. With
// no difference x0 stays at width_ and x1 at 0, which the caller takes as empty. drawn_ must be as
// large as pixels_; DrawOnSurface checks that first.
void SdlHost::ChangedPart(int& x0, int& y0, int& x1, int& y1) const {
  x0 = width_;
  y0 = height_;
  x1 = y1 = 0;
  for (int y = 0; y < height_; ++y) {
    const uint32_t* a = pixels_.data() + static_cast<size_t>(y) * width_;
    const uint32_t* b = drawn_.data() + static_cast<size_t>(y) * width_;
    if (std::memcmp(a, b, static_cast<size_t>(width_) * 4) == 0) continue;
    // memcmp found a difference in this row, so both scans stop inside it without a bounds test.
    int l = 0, r = width_;
    while (a[l] == b[l]) ++l;
    while (a[r - 1] == b[r - 1]) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
    y0 = std::min(y0, y);
    y1 = y + 1;
  }
}

void SdlHost::DrawOnSurface() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  const ViewRect view = FitFourThree(s->w, s->h);
  // A resize can bring a new surface or view, and a mode change empties drawn_; nothing already on
  // the surface can be kept then. surface_ serves only for this comparison.
  const bool whole = s != surface_ || scaler_.view() != view || drawn_.size() != pixels_.size();
  ViewRect part{};
  if (whole || picture_dirty_) {
    int x0 = 0, y0 = 0, x1 = width_, y1 = height_;
    if (whole) {
      surface_ = s;
      scaler_.Configure(width_, height_, view, options_.scale);
      // Blackens the bars around the view too.
      SDL_FillRect(s, nullptr, 0);
    } else {
      ChangedPart(x0, y0, x1, y1);
    }
    // A conversion can give the same pixels as before. The box is then empty, part keeps its zero
    // size, and nothing is sent to the window unless window_dirty_ asks for it.
    if (x0 < x1 && y0 < y1) {
      if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
      // The pitch is in bytes, hence the division by four for 32-bit pixels. The rectangle
      // returned is what a partial update sends to the window.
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
}

void SdlHost::Draw() {
  if (picture_dirty_) {
    SDL_UpdateTexture(picture_, nullptr, pixels_.data(), width_ * 4);
    picture_dirty_ = false;
    // The enlarged copy still shows the old picture and must be refilled.
    prescaled_current_ = false;
  }
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const ViewRect v = FitFourThree(out_w, out_h);
  const SDL_Rect dst{v.x, v.y, v.w, v.h};
  SDL_Texture* shown = picture_;
  if (options_.scale == ScaleFilter::Sharp) {
    const auto [kx, ky] = SharpFactors(width_, height_, v);
    // With both factors at 1 the enlarged copy would be no larger than picture_, so that is drawn
    // directly.
    if (kx > 1 || ky > 1) {
      // The factors depend on the view, so a resize can change them. Testing prescaled_ as well
      // retries a texture that could not be made.
      if (kx != prescale_x_ || ky != prescale_y_ || !prescaled_) {
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        // A 320 by 200 picture with factors 3 and 2 gets a texture of 960 by 400, which leaves the
        // linear filter only the rest of the stretch.
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width_ * kx,
                                       height_ * ky);
        if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        prescale_x_ = kx;
        prescale_y_ = ky;
        prescaled_current_ = false;
      }
      // Without the texture, picture_ is scaled straight to the window.
      if (prescaled_) {
        if (!prescaled_current_) {
          // Whole multiples by nearest neighbour keep every pixel crisp.
          SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
          SDL_SetRenderTarget(renderer_, prescaled_);
          SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
          // Must come before the clear below, which would otherwise wipe the enlarged copy instead
          // of the window.
          SDL_SetRenderTarget(renderer_, nullptr);
          // Restored for draws that copy picture_ straight to the window, as when a smaller window
          // brings both factors down to 1.
          SDL_SetTextureScaleMode(picture_, SDL_ScaleModeLinear);
          prescaled_current_ = true;
        }
        shown = prescaled_;
      }
    }
  }
  // The back buffer's contents are undefined after a present, so the whole output is drawn each
  // time, black bars included.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &dst);
  SDL_RenderPresent(renderer_);
  window_dirty_ = false;
}

}  // namespace kobrix
