#include "host/web/host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "host/picture/frame_pixels.h"
#include "host/picture/text_screen.h"
#include "host/web/keys.h"

namespace kobrix {
namespace {

// The page (page/page.js) draws, and learns which frame is on the canvas.
EM_JS(void, kobrix_page_draw, (const uint8_t* rgba, int width, int height, double frame, int mode),
      { kobrixPage.draw(rgba, width, height, frame, mode); });
EM_JS(int, kobrix_page_audio_room, (), { return kobrixPage.audioRoom(); });
EM_JS(int, kobrix_page_audio_rate, (), { return kobrixPage.audioRate(); });
EM_JS(void, kobrix_page_audio_push, (const int16_t* samples, int frames), { kobrixPage.audioPush(samples, frames); });
EM_JS(void, kobrix_page_frame, (double frame), { kobrixPage.frame = frame; });
// The run sleeps on the page's promise until kobrix_page_wake: nothing wakes
// a paused run (or a hidden page's) but the page.
EM_ASYNC_JS(void, kobrix_page_until_woken, (), { await kobrixPage.untilWoken(); });
EM_JS(void, kobrix_page_wake, (), { kobrixPage.wake(); });
// 1 once the file may be opened, 0 when woken for another reason.
EM_ASYNC_JS(int, kobrix_page_await_file, (const char* path), { return await kobrixPage.fileArrived(UTF8ToString(path)); });
// The size, -1 for none, -2 when woken for another reason.
EM_ASYNC_JS(double, kobrix_page_file_size, (const char* path), { return await kobrixPage.fileSize(UTF8ToString(path)); });
EM_JS(double, kobrix_page_ms_since_midnight, (), {
  var d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
});

constexpr Ticks kDay = 24 * 3600 * kTicksPerSecond;

}  // namespace

WebHost::WebHost(Setup setup) : setup_(std::move(setup)) {
  start_ms_ = emscripten_get_now();
  time_of_day_at_start_ = setup_.virtual_clock
                              ? setup_.clock_at_start
                              : static_cast<Ticks>(kobrix_page_ms_since_midnight() * kTicksPerSecond / 1000);
}

Ticks WebHost::Now() {
  if (setup_.virtual_clock) return virtual_now_;
  return static_cast<Ticks>((emscripten_get_now() - start_ms_) * (kTicksPerSecond / 1000.0));
}

Ticks WebHost::TimeOfDay() { return (time_of_day_at_start_ + Now()) % kDay; }

void WebHost::ThrowIfEnding() {
  if (end_requested_) throw ProgramExit{0, "", end_message_};
}

void WebHost::FillAudio() {
  if (!music_) return;
  const int frames = kobrix_page_audio_room();
  if (frames <= 0) return;
  const auto s = music_->Render(kobrix_page_audio_rate(), frames);
  if (!s.empty()) kobrix_page_audio_push(s.data(), frames);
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
  if (!setup_.virtual_clock) start_ms_ += emscripten_get_now() - began;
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

void WebHost::SleepUntil(Ticks t) {
  ThrowIfEnding();
  if (setup_.virtual_clock) {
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
    const Ticks now = Now();
    if (now >= t) return;
    FillAudio();
    // Back to the browser until the deadline; the schedule stays absolute, as
    // a late wake-up shortens the next wait.
    emscripten_sleep(static_cast<unsigned>(std::ceil((t - now) * 1000.0 / kTicksPerSecond)));
    ThrowIfEnding();
  }
}

std::optional<uint8_t> WebHost::TakeArrivedKey() {
  if (setup_.virtual_clock) {
    if (next_key_ < setup_.keys.size() && setup_.keys[next_key_].time <= virtual_now_) {
      return setup_.keys[next_key_++].code;
    }
    return std::nullopt;
  }
  if (keys_.empty()) return std::nullopt;
  const uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

Ticks WebHost::NextKeyTime() {
  if (!setup_.virtual_clock) return kKeyTimeUnknown;
  return next_key_ < setup_.keys.size() ? setup_.keys[next_key_].time : kNoMoreKeys;
}

void WebHost::PushKey(uint8_t code) {
  if (paused_) {
    TogglePause();
    return;
  }
  keys_.push_back(code);
}

void WebHost::Present(const FrameView& f) {
  if (stopped_on_frame_) return;
  last_frame_ = f.number;
  if (f.mode == VideoMode::Text3 && (f.picture_changed || text_screen_.empty())) {
    text_screen_.assign(f.picture.begin(), f.picture.end());
  }
  const bool virtual_stop = setup_.virtual_clock && setup_.stop_frame >= 0;
  if (virtual_stop && static_cast<int64_t>(f.number) < setup_.stop_frame) return;
  if (mode_ != f.mode) {
    mode_ = f.mode;
    PictureSize(f.mode, width_, height_);
    rgba_.assign(static_cast<size_t>(width_) * height_, 0);
    blink_.Invalidate();
  }
  bool convert = blink_.NeedsConverting(f, f.picture_changed || f.colours_changed);
  // Skipped frames of a virtual run left the picture unknown: the stop frame is drawn whole.
  if (virtual_stop) convert = true;
  if (convert) {
    FramePixels(f, rgba_, PixelOrder::kRgba);
    kobrix_page_draw(reinterpret_cast<const uint8_t*>(rgba_.data()), width_, height_, static_cast<double>(f.number), static_cast<int>(f.mode));
  } else {
    kobrix_page_frame(static_cast<double>(f.number));
  }
  if (virtual_stop) stopped_on_frame_ = true;
}

}  // namespace kobrix
