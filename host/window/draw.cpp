// The shown frame into the window: converted to pixels, then drawn by the
// renderer (scaled on the graphics processor) or by the Scaler straight into
// the window's surface.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "host/cli/usage.h"
#include "host/picture/font.h"
#include "host/picture/frame_pixels.h"
#include "host/picture/label.h"
#include "host/picture/text_screen.h"
#include "host/picture/view.h"
#include "host/window/host.h"

namespace kobrix {
namespace {

// At most n characters of a line, the cut marked.
std::string FitLine(const std::string& line, size_t n) {
  // The result is at most n characters, dots included: "KOBRIX01.RVX" with n = 8 keeps five
  // characters and becomes "KOBRI...".
  if (line.size() <= n) return line;
  // Below four characters the dots would leave no room for the text itself, so the line is just
  // cut.
  if (n < 4) return line.substr(0, n);
  return line.substr(0, n - 3) + "...";
}

// Edges that merely touch do not count. An empty rectangle at 0,0, as DrawOnSurface has when no
// pixel was drawn, overlaps no label.
bool Overlap(const ViewRect& a, const ViewRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

constexpr const char* kPausedLabel = "PAUSED";

}  // namespace

void WindowHost::Present(const FrameView& f) {
  if (!UseMode(f.mode)) return;
  // pixels_ outlives the frame: a frame that needs no conversion leaves it as it was, and a later
  // redraw for a label or an exposed window uses it again.
  if (blink_.NeedsConverting(f, f.picture_changed || f.colours_changed || replay_.active())) {
    FramePixels(f, pixels_);
    picture_dirty_ = true;
  }
  // HandleClick looks up the clicked row in this copy, since the frame's own view is not kept.
  if (f.mode == VideoMode::Text3 && (f.picture_changed || text_cells_.empty())) {
    text_cells_.assign(f.picture.begin(), f.picture.end());
  }
  // Noted during a replay too, so the time label and the first live drawing start from the right
  // frame.
  shown_frame_ = f.number;
  shown_frame_time_ = f.time;
  // picture_dirty_ stays set here, so the first live frame is drawn even if it brings no change of
  // its own.
  if (replay_.active()) return;  // drawn when the show goes live
  if (!picture_dirty_ && !window_dirty_ && !LabelsChanged()) return;
  if (!shown_) {
    SDL_ShowWindow(window_);
    shown_ = true;
  }
  Redraw();
  pacing_.Presented(origin_, f.time, f.mode);
}

bool WindowHost::UseMode(VideoMode mode) {
  // With a renderer, a texture that could not be made keeps the answer false for every further
  // frame of this mode; the next try comes with a change of mode. Drawing on the surface needs no
  // texture.
  if (mode_ == mode) return !renderer_ || picture_ != nullptr;
  mode_ = mode;
  PictureSize(mode, width_, height_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  prescaled_ = nullptr;
  // Zero matches no factor Draw can ask for, so the scaled copy is made anew at the new picture
  // size.
  prescale_x_ = prescale_y_ = 0;
  picture_ = nullptr;
  if (renderer_) {
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    if (!picture_) return false;
    SDL_SetTextureScaleMode(picture_, scale_ == ScaleFilter::Nearest ? SDL_ScaleModeNearest
                                                                             : SDL_ScaleModeLinear);
  }
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  // An empty drawn_ differs in size from pixels_, which makes DrawOnSurface paint the whole view
  // even where surface and view stayed the same.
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
    // The scaled copy was made from the old picture, so it has to be rendered again before it is
    // shown.
    prescaled_current_ = false;
  }
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const ViewRect v = FitFourThree(out_w, out_h);
  const SDL_Rect dst{v.x, v.y, v.w, v.h};
  SDL_Texture* shown = picture_;
  if (scale_ == ScaleFilter::Sharp) {
    const auto [kx, ky] = SharpFactors(width_, height_, v);
    // At factors of 1 and 1 the copy would equal the picture, so picture_ is drawn directly with
    // its linear filter.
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
      // If the copy could not be made, shown is still picture_: the frame comes out softer but is
      // not lost, and the next Draw tries again.
      if (prescaled_) {
        if (!prescaled_current_) {
          // Whole multiples by nearest neighbour keep every pixel crisp.
          SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
          SDL_SetRenderTarget(renderer_, prescaled_);
          SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
          // The target must be the window again before the clear below, or the copy would be
          // blacked out instead.
          SDL_SetRenderTarget(renderer_, nullptr);
          SDL_SetTextureScaleMode(picture_, SDL_ScaleModeLinear);
          prescaled_current_ = true;
        }
        shown = prescaled_;
      }
    }
  }
  // The clear blackens the borders beside the 4:3 view and wipes the old labels, so everything is
  // drawn again on each call.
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
  // A new surface holds nothing of ours, a new view moves every pixel, and a drawn_ of another
  // size cannot be compared with pixels_.
  const bool whole = s != surface_ || scaler_.view() != view || drawn_.size() != pixels_.size();
  ViewRect part{};
  if (whole || picture_dirty_) {
    int x0 = 0, y0 = 0, x1 = width_, y1 = height_;
    if (whole) {
      surface_ = s;
      scaler_.Configure(width_, height_, view, scale_);
      SDL_FillRect(s, nullptr, 0);
    } else {
      // Narrows the rectangle to where pixels_ differs from drawn_; if it comes back empty,
      // nothing is scaled and part stays empty.
      ChangedPart(pixels_.data(), drawn_.data(), width_, height_, x0, y0, x1, y1);
    }
    if (x0 < x1 && y0 < y1) {
      if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
      part = scaler_.Draw(pixels_.data(), static_cast<uint32_t*>(s->pixels), s->pitch / 4, x0, y0, x1, y1);
      if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    }
    // From here drawn_ is the picture on the surface. It serves the next comparison and, below,
    // brings back what lay under a label.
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
  // A whole repaint has already covered the old labels, so there is nothing to restore.
  if (whole) gone.clear();
  for (const Label& l : gone) {
    const SDL_Rect r{l.at.x, l.at.y, l.at.w, l.at.h};
    SDL_FillRect(s, &r, 0);
    send(l.at);
  }
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (const Label& l : gone) scaler_.DrawArea(drawn_.data(), static_cast<uint32_t*>(s->pixels), s->pitch / 4, l.at);
  for (const Label& l : labels_) {
    // A label still on the surface is left alone unless the labels were laid out anew or the
    // picture was just painted over it.
    if (!whole && !relaid && !Overlap(part, l.at)) continue;
    for (int y = 0; y < l.at.h; ++y) {
      std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(l.at.y + y) * s->pitch + l.at.x * 4,
                  l.px.data() + static_cast<size_t>(y) * l.at.w, static_cast<size_t>(l.at.w) * 4);
    }
    send(l.at);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  // After an expose the surface may be unchanged while the window has lost its contents, so
  // rectangles alone would not do.
  if (whole || window_dirty_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!sent.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
  }
  picture_dirty_ = false;
  window_dirty_ = false;
}

// The order here is the order down the right edge. LabelsChanged compares these texts with the
// last ones laid out, so any difference in them leads to a redraw.
std::vector<WindowHost::LabelText> WindowHost::LabelTexts() const {
  std::vector<LabelText> texts;
  if (paused_) texts.push_back({{kPausedLabel}});
  if (show_time_) texts.push_back({{replay_.Where(shown_frame_time_)}});
  if (pacing_.shown()) texts.push_back({pacing_.lines()});
  const auto now = std::chrono::steady_clock::now();
  for (const ShownNote& n : notes_) {
    if (now < n.until) texts.push_back({n.lines});
  }
  if (help_) {
    LabelText keys{WindowKeyLines(), true};
    // Sets the first line off as a heading; it relies on WindowKeyLines giving at least one line.
    keys.lines.insert(keys.lines.begin() + 1, "");
    keys.lines.push_back("");
    keys.lines.push_back("Any other key closes this list; the show does not get that key.");
    texts.push_back(std::move(keys));
  }
  return texts;
}

bool WindowHost::LayOutLabels(int out_w, int out_h, std::vector<Label>& gone) {
  std::vector<LabelText> texts = LabelTexts();
  // Nothing changed: labels_ stays valid and gone stays empty. Otherwise the old labels move to
  // gone, for DrawOnSurface to erase.
  if (texts == label_texts_ && out_w == label_out_w_ && out_h == label_out_h_) return false;
  gone = std::move(labels_);
  labels_.clear();
  label_texts_ = std::move(texts);
  label_out_w_ = out_w;
  label_out_h_ = out_h;
  // Each fits the output, its lines cut where they would not.
  auto lay = [&](const LabelText& t, int scale, int& columns, int& rows) {
    const int margin = 4 * scale;
    columns = std::max(0, ((out_w - 2 * margin) / scale - 2 * kLabelPad) / kGlyphWidth);
    rows = std::max(0, ((out_h - 2 * margin) / scale - 2 * kLabelPad) / kGlyphHeight);
    size_t widest = 0;
    for (const std::string& line : t.lines) widest = std::max(widest, line.size());
    // False means something must be cut, but columns and rows are set either way for make to cut
    // by.
    return widest <= static_cast<size_t>(columns) && t.lines.size() <= static_cast<size_t>(rows);
  };
  auto make = [&](const LabelText& t, int scale, int columns, int rows) {
    std::vector<std::string> lines;
    for (const std::string& line : t.lines) {
      if (lines.size() < static_cast<size_t>(rows)) lines.push_back(FitLine(line, static_cast<size_t>(columns)));
    }
    Label l;
    l.px = LabelPixels(lines, scale, l.at.w, l.at.h);
    return l;
  };
  // In the window's top right corner, over the picture, one below the other;
  // the show's own picture (and so a screenshot) never has them.
  const int scale = std::max(1, out_h / 300);
  // An output 1080 high gives scale 3: the first label starts 12 pixels down, and 6 pixels
  // separate it from the next.
  int top = 4 * scale;
  for (const LabelText& t : label_texts_) {
    int columns = 0, rows = 0;
    if (t.centred) {
      // As large as it fits, in the middle.
      int s = scale;
      while (s > 1 && !lay(t, s, columns, rows)) --s;
      // The loop stops at 1 without measuring that scale, so columns and rows are set here for the
      // scale really used.
      lay(t, s, columns, rows);
      if (columns < 1 || rows < 1) continue;
      Label l = make(t, s, columns, rows);
      l.at.x = (out_w - l.at.w) / 2;
      l.at.y = (out_h - l.at.h) / 2;
      labels_.push_back(std::move(l));
      continue;
    }
    lay(t, scale, columns, rows);
    if (columns < 1 || rows < 1) continue;
    Label l = make(t, scale, columns, rows);
    l.at.x = out_w - l.at.w - 4 * scale;
    l.at.y = top;
    // A label that would run past the bottom is left out, but top does not move, so a shorter one
    // after it may still fit.
    if (l.at.y + l.at.h > out_h) continue;
    top += l.at.h + 2 * scale;
    labels_.push_back(std::move(l));
  }
  return true;
}

// The output size is not compared here: a resize sets window_dirty_ and so brings its own redraw.
bool WindowHost::LabelsChanged() const { return mode_ && !replay_.active() && LabelTexts() != label_texts_; }

void WindowHost::DrawLabelsOnRenderer() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  std::vector<Label> gone;
  // The old labels need no erasing, since Draw has just cleared the output and copied the picture.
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

void WindowHost::Note(NoteKind kind, const std::string& text) {
  AddNote(kind, text);
  UpdateLabels();
}

void WindowHost::AddNote(NoteKind kind, const std::string& text) {
  // Long enough to read: a key's answer briefly, what is wrong with the data longer.
  std::chrono::milliseconds shown(3000);
  if (kind == NoteKind::kVolume) shown = std::chrono::milliseconds(1500);
  if (kind == NoteKind::kData || kind == NoteKind::kMusic) shown = std::chrono::milliseconds(8000);
  // One note per kind: pressing volume up three times leaves a single note with the latest value,
  // now below the notes of other kinds.
  std::erase_if(notes_, [&](const ShownNote& n) { return n.kind == kind; });
  ShownNote note{kind, {}, std::chrono::steady_clock::now() + shown};
  // Splits at line breaks; a text without one, even an empty one, gives exactly one line.
  for (size_t at = 0;;) {
    const size_t end = text.find('\n', at);
    note.lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  notes_.push_back(std::move(note));
}

void WindowHost::UpdateLabels() {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(notes_, [&](const ShownNote& n) { return n.until <= now; });
  // Refreshed before the comparison, because LabelTexts takes its lines from pacing_. A note
  // erased above shows up there as a difference too, and the redraw removes it.
  pacing_.Refresh(window_);
  if (LabelsChanged()) Redraw();
}

}  // namespace kobrix
