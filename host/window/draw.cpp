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

constexpr int kLabelPad = 4;  // around the text, in font pixels

// Lines of the text screen's font, light on a dark box, scale pixels per pixel.
std::vector<uint32_t> LabelPixels(const std::vector<std::string>& lines, int scale, int& w, int& h) {
  size_t columns = 0;
  for (const std::string& line : lines) columns = std::max(columns, line.size());
  const int uw = static_cast<int>(columns) * kGlyphWidth + 2 * kLabelPad;
  const int uh = static_cast<int>(lines.size()) * kGlyphHeight + 2 * kLabelPad;
  w = uw * scale;
  h = uh * scale;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0x202020);
  for (int y = 0; y < h; ++y) {
    const int ty = y / scale - kLabelPad;
    if (ty < 0 || ty >= static_cast<int>(lines.size()) * kGlyphHeight) continue;
    const std::string& line = lines[static_cast<size_t>(ty / kGlyphHeight)];
    const int gy = ty % kGlyphHeight;
    for (int x = 0; x < w; ++x) {
      const int gx = x / scale - kLabelPad;
      if (gx < 0 || gx >= static_cast<int>(line.size()) * kGlyphWidth) continue;
      const Glyph& g = GlyphOf(static_cast<uint8_t>(line[static_cast<size_t>(gx / kGlyphWidth)]));
      if (g[gy] & (0x80 >> (gx % kGlyphWidth))) px[static_cast<size_t>(y) * w + x] = 0xFFFFFF;
    }
  }
  return px;
}

// At most n characters of a line, the cut marked.
std::string FitLine(const std::string& line, size_t n) {
  if (line.size() <= n) return line;
  if (n < 4) return line.substr(0, n);
  return line.substr(0, n - 3) + "...";
}

bool Overlap(const ViewRect& a, const ViewRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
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
  if (!picture_dirty_ && !window_dirty_ && !LabelsChanged()) return;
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
  DrawLabelsOnRenderer();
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
  // The labels go into the surface before it is sent, so none flickers; where
  // one changed or went, the picture comes back first, the border black.
  std::vector<SDL_Rect> sent;
  auto send = [&](const ViewRect& r) {
    if (r.w > 0 && r.h > 0) sent.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
  };
  send(part);
  std::vector<Label> gone;
  const bool relaid = LayOutLabels(s->w, s->h, gone);
  if (whole) gone.clear();
  for (const Label& l : gone) {
    const SDL_Rect r{l.at.x, l.at.y, l.at.w, l.at.h};
    SDL_FillRect(s, &r, 0);
    send(l.at);
  }
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (const Label& l : gone) scaler_.DrawArea(drawn_.data(), static_cast<uint32_t*>(s->pixels), s->pitch / 4, l.at);
  for (const Label& l : labels_) {
    if (!whole && !relaid && !Overlap(part, l.at)) continue;
    for (int y = 0; y < l.at.h; ++y) {
      std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(l.at.y + y) * s->pitch + l.at.x * 4,
                  l.px.data() + static_cast<size_t>(y) * l.at.w, static_cast<size_t>(l.at.w) * 4);
    }
    send(l.at);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (whole || window_dirty_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!sent.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
  }
  picture_dirty_ = false;
  window_dirty_ = false;
}

std::string WindowHost::LabelText() const {
  // A line per label; the notice only while its time lasts.
  std::string text;
  if (paused_) text += std::string(kPausedLabel) + '\n';
  if (!notice_.empty() && std::chrono::steady_clock::now() < notice_until_) text += notice_ + '\n';
  return text;
}

bool WindowHost::LayOutLabels(int out_w, int out_h, std::vector<Label>& gone) {
  const std::string text = LabelText();
  if (text == label_text_ && out_w == label_out_w_ && out_h == label_out_h_) return false;
  gone = std::move(labels_);
  labels_.clear();
  label_text_ = text;
  label_out_w_ = out_w;
  label_out_h_ = out_h;
  // In the window's top right corner, over the picture; the show's own picture
  // (and so a screenshot) never has them. PAUSED first, a volume change below.
  const int scale = std::max(1, out_h / 300);
  const int margin = 4 * scale;
  const int room = (out_w - 2 * margin) / scale - 2 * kLabelPad;
  if (room < kGlyphWidth) return true;
  int top = margin;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    Label l;
    const std::vector<std::string> lines{FitLine(text.substr(at, end - at), static_cast<size_t>(room / kGlyphWidth))};
    l.px = LabelPixels(lines, scale, l.at.w, l.at.h);
    l.at.x = out_w - l.at.w - margin;
    l.at.y = top;
    if (l.at.y + l.at.h > out_h) break;
    top += l.at.h + 2 * scale;
    labels_.push_back(std::move(l));
  }
  return true;
}

bool WindowHost::LabelsChanged() const { return mode_ && !replay_.active() && LabelText() != label_text_; }

void WindowHost::DrawLabelsOnRenderer() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  std::vector<Label> gone;
  LayOutLabels(out_w, out_h, gone);
  for (const Label& l : labels_) {
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, l.at.w, l.at.h);
    if (!t) continue;
    SDL_UpdateTexture(t, nullptr, l.px.data(), l.at.w * 4);
    const SDL_Rect at{l.at.x, l.at.y, l.at.w, l.at.h};
    SDL_RenderCopy(renderer_, t, nullptr, &at);
    SDL_DestroyTexture(t);
  }
}

void WindowHost::ShowNotice(std::string text) {
  notice_ = std::move(text);
  notice_until_ = std::chrono::steady_clock::now() + kNoticeTime;
  if (LabelsChanged()) Redraw();
}

void WindowHost::ExpireNotice() {
  if (LabelsChanged()) Redraw();
}

}  // namespace kobrix
