// The shown frame into the window: converted to pixels, then drawn by the
// renderer (scaled on the graphics processor) or by the Scaler straight into
// the window's surface.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "host/picture/font.h"
#include "host/picture/frame_pixels.h"
#include "host/picture/text_screen.h"
#include "host/picture/view.h"
#include "host/window/host.h"

namespace kobrix {
namespace {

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

void WindowHost::Present(const FrameView& f) {
  if (!UseMode(f.mode)) return;
  if (blink_.NeedsConverting(f, f.picture_changed || f.colours_changed || replay_.active())) {
    FramePixels(f, pixels_);
    picture_dirty_ = true;
  }
  shown_frame_ = f.number;
  shown_frame_time_ = f.time;
  if (replay_.active()) return;  // drawn when the show goes live
  if (!picture_dirty_ && !window_dirty_) return;
  if (!shown_) {
    SDL_ShowWindow(window_);
    shown_ = true;
  }
  Redraw();
}

bool WindowHost::UseMode(VideoMode mode) {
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
    SDL_SetTextureScaleMode(picture_, scale_ == ScaleFilter::Nearest ? SDL_ScaleModeNearest
                                                                             : SDL_ScaleModeLinear);
  }
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  drawn_.clear();
  blink_.Invalidate();
  return true;
}

void WindowHost::Redraw() {
  if (renderer_) {
    Draw();
  } else {
    DrawOnSurface();
  }
}

void WindowHost::Draw() {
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
  if (scale_ == ScaleFilter::Sharp) {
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
  DrawLabels();
  SDL_RenderPresent(renderer_);
  window_dirty_ = false;
}

void WindowHost::DrawOnSurface() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  const ViewRect view = FitFourThree(s->w, s->h);
  const bool whole = s != surface_ || scaler_.view() != view || drawn_.size() != pixels_.size();
  ViewRect part{};
  if (whole || picture_dirty_) {
    int x0 = 0, y0 = 0, x1 = width_, y1 = height_;
    if (whole) {
      surface_ = s;
      scaler_.Configure(width_, height_, view, scale_);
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
  DrawLabels();
}

void WindowHost::DrawLabels() {
  const bool notice = !notice_.empty() && std::chrono::steady_clock::now() < notice_until_;
  label_shown_ = notice;
  if (!paused_ && !notice) return;
  // In the window's top right corner, over the picture; the show's own picture
  // (and so a screenshot) never has them. PAUSED first, a volume change below.
  int out_w = 0, out_h = 0;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  } else if (SDL_Surface* s = SDL_GetWindowSurface(window_)) {
    out_w = s->w;
    out_h = s->h;
  }
  const int scale = std::max(1, out_h / 300);
  int top = 4 * scale;
  for (const std::string_view text : {paused_ ? std::string_view(kPausedLabel) : std::string_view(),
                                      notice ? std::string_view(notice_) : std::string_view()}) {
    if (text.empty()) continue;
    int w = 0, h = 0;
    std::vector<uint32_t> px = LabelPixels(text, scale, w, h);
    const SDL_Rect at{out_w - w - 4 * scale, top, w, h};
    top += h + 2 * scale;
    if (at.x < 0 || at.y + h > out_h) return;
    DrawLabel(px, at);
  }
}

void WindowHost::DrawLabel(const std::vector<uint32_t>& px, const SDL_Rect& at) {
  if (renderer_) {
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, at.w, at.h);
    if (!t) return;
    SDL_UpdateTexture(t, nullptr, px.data(), at.w * 4);
    SDL_RenderCopy(renderer_, t, nullptr, &at);
    SDL_DestroyTexture(t);
    return;
  }
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = 0; y < at.h; ++y) {
    std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(at.y + y) * s->pitch + at.x * 4,
                px.data() + static_cast<size_t>(y) * at.w, static_cast<size_t>(at.w) * 4);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurfaceRects(window_, &at, 1);
}

void WindowHost::ShowNotice(std::string text) {
  notice_ = std::move(text);
  notice_until_ = std::chrono::steady_clock::now() + kNoticeTime;
  window_dirty_ = true;
  if (mode_ && !replay_.active()) Redraw();
}

void WindowHost::ExpireNotice() {
  if (!label_shown_ || std::chrono::steady_clock::now() < notice_until_) return;
  // Drawn once more without it, the window's surface too (the label is in its pixels).
  window_dirty_ = true;
  surface_ = nullptr;
  if (mode_ && !replay_.active()) Redraw();
}

}  // namespace kobrix
