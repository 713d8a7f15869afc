#include "host/web/host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/live/tap.h"
#include "host/picture/frame_pixels.h"
#include "host/picture/scaler.h"
#include "host/picture/text_screen.h"
#include "host/web/keys.h"
#include "host/web/pacing.h"

namespace kobrix {
namespace {

// The page (page/canvas.js) draws, and learns which frame is on the canvas.
// The picture whole, and the part of it [x0, x1) x [y0, y1) that differs
// from the one drawn before.
EM_JS(void, kobrix_page_draw,
      (const uint8_t* rgba, int width, int height, double frame, int mode, int x0, int y0, int x1, int y1),
      { kobrixPage.draw(rgba, width, height, frame, mode, x0, y0, x1, y1); });
EM_JS(int, kobrix_page_audio_room, (), { return kobrixPage.audioRoom(); });
EM_JS(int, kobrix_page_audio_rate, (), { return kobrixPage.audioRate(); });
// Planar samples (the left, then the right) as the output plays them, and their peak.
EM_JS(void, kobrix_page_audio_push, (const float* planar, int frames, double peak),
      { kobrixPage.audioPush(planar, frames, peak); });
EM_JS(void, kobrix_page_frame, (double frame), { kobrixPage.frame = frame; });
// The run sleeps on the page's promise until kobrix_page_wake: nothing wakes
// a paused run (or a hidden page's) but the page.
EM_ASYNC_JS(void, kobrix_page_until_woken, (), { await kobrixPage.untilWoken(); });
// The same, or until ms have passed.
EM_ASYNC_JS(void, kobrix_page_sleep_or_wake, (double ms), { await kobrixPage.sleepOrWake(ms); });
EM_JS(void, kobrix_page_wake, (), { kobrixPage.wake(); });
// 1 once the file may be opened, 0 when woken for another reason.
EM_ASYNC_JS(int, kobrix_page_await_file, (const char* path), { return await kobrixPage.fileArrived(UTF8ToString(path)); });
// The size, -1 for none, -2 when woken for another reason.
EM_ASYNC_JS(double, kobrix_page_file_size, (const char* path), { return await kobrixPage.fileSize(UTF8ToString(path)); });
// The page's title names the part, its live region holds the caption (kind:
// 0 a part, 1 a caption on, 2 a caption gone); after a jump, where it landed.
EM_JS(void, kobrix_page_show_event, (int kind, const char* text), { kobrixPage.showEvent(kind, UTF8ToString(text)); });
EM_JS(void, kobrix_page_jumped, (const char* text), { kobrixPage.jumped(UTF8ToString(text)); });
EM_JS(double, kobrix_page_ms_since_midnight, (), {
  var d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
});

constexpr Ticks kDay = 24 * 3600 * kTicksPerSecond;
// A still picture: half a second of frames in a row that showed nothing new,
// longer than any animation holds a frame, so that animations keep their
// exact retraces.
constexpr int kStillFrames = 35;
// How far past a retrace the run may sleep while the picture stands still.
constexpr Ticks kStillLag = 2 * kPeriodText;

unsigned WaitMs(Ticks ticks) { return static_cast<unsigned>(std::ceil(ticks * 1000.0 / kTicksPerSecond)); }

// "At 1:36.250, Scene 7: …."
std::string Sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace

WebHost::WebHost(const RunOptions& run, const LiveOptions& live, bool virtual_clock, int64_t stop_frame)
    : run_(run), live_(live), virtual_clock_(virtual_clock), stop_frame_(stop_frame) {
  start_ms_ = emscripten_get_now();
  time_of_day_at_start_ = virtual_clock_ ? run_.clock
                                         : static_cast<Ticks>(kobrix_page_ms_since_midnight() * kTicksPerSecond / 1000);
}

Ticks WebHost::Now() {
  if (virtual_clock_ || replay_.active() || catching_up_) return virtual_now_;
  return PageNow();
}

Ticks WebHost::PageNow() const {
  return static_cast<Ticks>((emscripten_get_now() - start_ms_) * (kTicksPerSecond / 1000.0));
}

Ticks WebHost::TimeOfDay() { return (time_of_day_at_start_ + Now()) % kDay; }

void WebHost::ThrowIfEnding() {
  if (end_requested_) throw ProgramExit{0, "", end_message_};
  if (jump_) {
    const LiveJump jump = *jump_;
    jump_.reset();
    throw jump;
  }
}

void WebHost::FillAudio() {
  if (!music_) return;
  const int frames = kobrix_page_audio_room();
  if (frames <= 0) return;
  const auto s = music_->Render(kobrix_page_audio_rate(), frames);
  if (s.empty()) return;
  // Converted here rather than sample by sample in the page's script, in a
  // loop of plain pointers the compiler keeps tight (a power of two: the
  // product is the quotient to the bit).
  planar_.resize(2 * static_cast<size_t>(frames));
  const int16_t* in = s.data();
  float* left = planar_.data();
  float* right = left + frames;
  constexpr float kScale = 1.0f / 32768.0f;
  int peak = 0;
  for (int i = 0; i < frames; ++i) {
    const int l = in[2 * i], r = in[2 * i + 1];
    left[i] = static_cast<float>(l) * kScale;
    right[i] = static_cast<float>(r) * kScale;
    peak = std::max(peak, std::max(l < 0 ? -l : l, r < 0 ? -r : r));
  }
  kobrix_page_audio_push(planar_.data(), frames, peak / 32768.0);
}

void WebHost::RequestEnd(std::string message) {
  end_requested_ = true;
  end_message_ = std::move(message);
  kobrix_page_wake();
}

void WebHost::TogglePause() {
  paused_ = !paused_;
  if (music_) music_->SetPaused(paused_);
  kobrix_page_wake();
}

template <typename Fn>
void WebHost::HoldClock(Fn fn) {
  // The clock goes on from where it stood, however long the wait was.
  const double began = emscripten_get_now();
  fn();
  if (!virtual_clock_) start_ms_ += emscripten_get_now() - began;
}

void WebHost::AwaitFile(const std::filesystem::path& path) {
  ThrowIfEnding();
  if (music_) music_->SetPaused(true);
  HoldClock([&] {
    while (!kobrix_page_await_file(path.c_str())) ThrowIfEnding();
  });
  if (music_) music_->SetPaused(paused_);
  ThrowIfEnding();
}

int64_t WebHost::DataFileSize(const std::filesystem::path& path) {
  double size = -2;
  HoldClock([&] {
    while ((size = kobrix_page_file_size(path.c_str())) == -2) ThrowIfEnding();
  });
  return static_cast<int64_t>(size);
}

uint8_t WebHost::AnswerKeyOnRow(int row) const {
  if (mode_ != VideoMode::Text3) return 0;
  return kobrix::AnswerKeyOnRow(text_screen_, row);
}

std::string WebHost::AnswerTextOnRow(int row) const {
  if (mode_ != VideoMode::Text3) return "";
  return kobrix::AnswerTextOnRow(text_screen_, row);
}

void WebHost::SleepUntil(Ticks t) {
  ThrowIfEnding();
  switch (replay_.At(t)) {
    case Replay::Wait::kReplayed:
      virtual_now_ = std::max(virtual_now_, t);
      return;
    case Replay::Wait::kNotThere:
      kobrix_page_jumped("The show does not get there: it waits for a key.");
      throw replay_.Fallback();
    case Replay::Wait::kGoLive:
      GoLive();
      break;
    case Replay::Wait::kLive:
      break;
  }
  if (virtual_clock_) {
    // The frame the page asked for is on the canvas: the run has done its part.
    if (stopped_on_frame_) throw ProgramExit{0, "", ""};
    virtual_now_ = std::max(virtual_now_, t);
    return;
  }
  for (;;) {
    if (paused_) {
      HoldClock([&] {
        while (paused_) {
          kobrix_page_until_woken();
          ThrowIfEnding();
        }
      });
      continue;
    }
    const Ticks now = PageNow();
    if (now >= t) {
      // Behind the page's clock after sleeping through a still picture, the
      // show goes on retrace by retrace, at once, until it is level again:
      // waits that count retraces count each one.
      if (catching_up_) virtual_now_ = std::max(virtual_now_, t);
      return;
    }
    catching_up_ = false;
    FillAudio();
    if (StillPicture() && keys_.empty()) {
      // Frames that show nothing new are not worth a wake-up each: the run
      // sleeps a little past this retrace, then catches up on the ones
      // between. A key, a tap or the page's controls wake it at once, so the
      // show answers as soon as ever.
      kobrix_page_sleep_or_wake(WaitMs(t + kStillLag - now));
      ThrowIfEnding();
      if (!paused_ && PageNow() >= t) {
        catching_up_ = true;
        virtual_now_ = std::max(virtual_now_, t);
        return;
      }
      continue;
    }
    // Back to the browser until the deadline; the schedule stays absolute, as
    // a late wake-up shortens the next wait.
    emscripten_sleep(WaitMs(t - now));
    ThrowIfEnding();
  }
}

std::optional<uint8_t> WebHost::TakeArrivedKey() {
  // Typed ahead (--keys, the page's keys=) at their times, live or not.
  const Ticks now = Now();
  if (next_key_ < run_.keys.size() && run_.keys[next_key_].time <= now) return run_.keys[next_key_++].code;
  if (virtual_clock_) return std::nullopt;
  if (replay_.active()) {
    if (next_typed_ < typed_.size() && typed_[next_typed_].time <= now) return typed_[next_typed_++].code;
    return std::nullopt;
  }
  // Catching up, a key waits for the retrace it was typed before.
  if (keys_.empty() || (catching_up_ && keys_.front().typed_at > now)) return std::nullopt;
  const uint8_t k = keys_.front().code;
  keys_.pop_front();
  typed_.push_back({now, k});
  next_typed_ = typed_.size();
  return k;
}

Ticks WebHost::NextKeyTime() {
  if (!virtual_clock_) {
    if (next_key_ < run_.keys.size()) return run_.keys[next_key_].time;
    return kKeyTimeUnknown;
  }
  return next_key_ < run_.keys.size() ? run_.keys[next_key_].time : kNoMoreKeys;
}

void WebHost::PushKey(uint8_t code) {
  if (paused_) {
    TogglePause();
    return;
  }
  keys_.push_back({PageNow(), code});
  kobrix_page_wake();
}

bool WebHost::StillPicture() const {
  // Text mode blinks on a schedule of its own, and the menu waits there.
  return unchanged_frames_ >= kStillFrames && mode_ && *mode_ != VideoMode::Text3;
}

bool WebHost::IsStopFrame(const FrameView& f) const {
  if (stop_frame_ >= 0 && static_cast<int64_t>(f.number) >= stop_frame_) return true;
  if (!live_.start_at) return false;
  return live_.start_at->kind == StartPoint::Kind::Time ? f.time >= live_.start_at->time : stop_next_frame_;
}

void WebHost::Present(const FrameView& f) {
  if (stopped_on_frame_) return;
  last_frame_ = f.number;
  if (f.mode == VideoMode::Text3 && (f.picture_changed || text_screen_.empty())) {
    text_screen_.assign(f.picture.begin(), f.picture.end());
  }
  // Replayed, only the frame on the canvas at the target is drawn: one of the last period's.
  if (!replay_.WantsFrame(virtual_now_)) return;
  const bool virtual_stop = virtual_clock_ && (stop_frame_ >= 0 || live_.start_at);
  if (virtual_stop && !IsStopFrame(f)) return;
  if (mode_ != f.mode) {
    mode_ = f.mode;
    PictureSize(f.mode, width_, height_);
    rgba_.assign(static_cast<size_t>(width_) * height_, 0);
    indexed_.clear();
    blink_.Invalidate();
  }
  bool convert = blink_.NeedsConverting(f, f.picture_changed || f.colours_changed);
  // Skipped frames of a virtual run left the picture unknown: the stop frame is drawn whole.
  if (virtual_stop || replay_.active()) convert = true;
  if (replay_.active()) {
    FramePixels(f, rgba_, PixelOrder::kRgba);
    indexed_.clear();
    replay_frame_pending_ = true;
    return;
  }
  unchanged_frames_ = convert ? 0 : unchanged_frames_ + 1;
  if (convert) {
    if (!virtual_clock_) ThePagePacing().Handed(f.number, f.time, f.mode, start_ms_);
    if (virtual_stop || !DrawChangedRows(f)) {
      FramePixels(f, rgba_, PixelOrder::kRgba);
      KeepIndexed(f);
      DrawOnPage(static_cast<double>(f.number), virtual_stop);
    }
  } else {
    kobrix_page_frame(static_cast<double>(f.number));
  }
  if (virtual_stop) stopped_on_frame_ = true;
}

void WebHost::DrawOnPage(double frame, bool whole) {
  // The page redraws only what changed, as the window does: the browser then
  // composes only that part of the screen anew.
  int x0 = 0, y0 = 0, x1 = width_, y1 = height_;
  if (!whole && drawn_.size() == rgba_.size()) ChangedPart(rgba_.data(), drawn_.data(), width_, height_, x0, y0, x1, y1);
  drawn_ = rgba_;
  kobrix_page_draw(reinterpret_cast<const uint8_t*>(rgba_.data()), width_, height_, frame, static_cast<int>(*mode_), x0,
                   y0, x1, y1);
}

void WebHost::KeepIndexed(const FrameView& f) {
  if (f.mode == VideoMode::Text3 || f.picture.size() != rgba_.size()) {
    indexed_.clear();
    return;
  }
  indexed_.assign(f.picture.begin(), f.picture.end());
  indexed_colours_.assign(f.colours.begin(), f.colours.end());
  indexed_pixels_ = PalettePixels(f.colours, PixelOrder::kRgba);
}

bool WebHost::DrawChangedRows(const FrameView& f) {
  // rgba_ is then the picture the page was given (drawn_), in these colours.
  if (f.mode == VideoMode::Text3 || indexed_.empty() || indexed_.size() != f.picture.size() ||
      drawn_.size() != rgba_.size() ||
      !std::equal(f.colours.begin(), f.colours.end(), indexed_colours_.begin(), indexed_colours_.end())) {
    return false;
  }
  // The part of the indices that differs holds every pixel that does.
  const int w = width_;
  int x0 = w, y0 = height_, x1 = 0, y1 = 0;
  for (int y = 0; y < height_; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
    const uint8_t* p = f.picture.data() + row;
    uint8_t* q = indexed_.data() + row;
    if (std::memcmp(p, q, static_cast<size_t>(w)) == 0) continue;
    int l = 0, r = w;
    while (p[l] == q[l]) ++l;
    while (p[r - 1] == q[r - 1]) --r;
    for (int x = l; x < r; ++x) rgba_[row + static_cast<size_t>(x)] = indexed_pixels_[p[x]];
    std::memcpy(q + l, p + l, static_cast<size_t>(r - l));
    std::memcpy(drawn_.data() + row + l, rgba_.data() + row + l, static_cast<size_t>(r - l) * sizeof(uint32_t));
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
    y0 = std::min(y0, y);
    y1 = y + 1;
  }
  kobrix_page_draw(reinterpret_cast<const uint8_t*>(rgba_.data()), width_, height_, static_cast<double>(f.number),
                   static_cast<int>(f.mode), x0, y0, x1, y1);
  return true;
}

void WebHost::OnShowEvent(const ShowEvent& event, Ticks at) {
  if (stopped_on_frame_) return;
  if (event.kind == ShowEvent::Kind::Part) {
    replay_.OnPart(event, at);
    if (virtual_clock_ && live_.start_at) {
      const std::optional<PartTarget> start = StartPart(*live_.start_at);
      if (start && start->Matches(event)) stop_next_frame_ = true;
    }
  }
  const int kind = event.kind == ShowEvent::Kind::Part ? 0 : event.kind == ShowEvent::Kind::CaptionOn ? 1 : 2;
  kobrix_page_show_event(kind, event.text.c_str());
}

void WebHost::RequestJump(JumpKind kind) {
  if (virtual_clock_) return;
  const Replay::Asked asked = replay_.Ask(kind, Now(), paused_);
  if (!asked.refusal.empty()) kobrix_page_jumped(Sentence(asked.refusal).c_str());
  if (!asked.jump) return;
  jump_ = asked.jump;
  kobrix_page_wake();
}

void WebHost::BeginReplay(const LiveJump& jump) {
  replay_.Begin(jump);
  const Ticks target = std::max<Ticks>(jump.target, 0);
  virtual_now_ = 0;
  catching_up_ = false;
  next_key_ = 0;
  // Keys typed after the target are undone with the rest of that time.
  std::erase_if(typed_, [&](const ScriptedKey& k) { return k.time > target; });
  next_typed_ = 0;
  keys_.clear();
  replay_frame_pending_ = false;
  unchanged_frames_ = 0;
  blink_.Invalidate();
}

std::string WebHost::EndReplay() { return replay_.Finish(virtual_now_) ? GoLive() : ""; }

std::string WebHost::GoLive() {
  const Ticks target = replay_.landed();
  // The page's clock reads the target now, and the music is where it would be.
  start_ms_ = emscripten_get_now() - static_cast<double>(target) * 1000.0 / kTicksPerSecond;
  if (music_) music_->SeekTo(target);
  if (replay_frame_pending_ && mode_) DrawOnPage(static_cast<double>(last_frame_), true);
  replay_frame_pending_ = false;
  std::string said = Sentence("at " + replay_.Where(target));
  if (!landing_note_.empty()) said = Sentence(landing_note_) + " " + said;
  landing_note_.clear();
  kobrix_page_jumped(said.c_str());
  return said;
}

}  // namespace kobrix
