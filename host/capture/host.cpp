#include "host/capture/host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/picture/frame_pixels.h"
#include "host/picture/text_screen.h"
#include "host/picture/view.h"

namespace kobrix {

CaptureHost::CaptureHost(HeadlessHost& clock, CaptureEncoder& encoder, CaptureMusic& music, const CaptureFormat& format,
                         ScaleFilter filter)
    : clock_(&clock),
      encoder_(encoder),
      music_(music),
      format_(format),
      filter_(filter),
      // The frames the show may draw ahead of the encoder. FFV1 takes them
      // one by one, and its worst-case packet of some 245 MB at 1440x1080
      // leaves little memory to spare; x264's bursts are taken up by the
      // encoder's own queue of converted frames, and more here is no faster.
      video_(2 << 20, [&encoder](const std::exception& e) { encoder.FailFor(e); }) {
  out_.assign(static_cast<size_t>(format.width) * format.height, 0);
  // In order with the frames: the encoder gets each cue after the frame that takes its box down.
  text_.OnCue([this](const Cue& cue) { video_.Post([this, cue] { encoder_.AddCue(cue); }, 0); });
  started_ = reported_ = std::chrono::steady_clock::now();
}

void CaptureHost::SleepUntil(Ticks t) {
  // A file that cannot be written ends the run; there is no point in showing
  // more. The run's ending names the failure, once.
  if (encoder_.failed()) throw ProgramExit{2, "", ""};
  clock_->SleepUntil(t);
}

bool CaptureHost::Same(const Shown& s, const FrameView& f, TextBlink blink) {
  if (f.mode != s.mode || f.picture.size() != s.picture.size() || f.colours.size() < 768) return false;
  if (f.mode == VideoMode::Text3 && (f.cursor_col != s.cursor_col || f.cursor_row != s.cursor_row ||
                                     blink.cursor_on != s.blink.cursor_on || blink.chars_on != s.blink.chars_on)) {
    return false;
  }
  return std::memcmp(f.picture.data(), s.picture.data(), f.picture.size()) == 0 &&
         std::memcmp(f.colours.data(), s.colours.data(), 768) == 0;
}

void CaptureHost::Encode(const Shown* s, int64_t first_pts, int64_t count) {
  // After a failure (a job that threw may have left the scaler half set up) nothing more is drawn.
  if (encoder_.failed()) return;
  if (s) {
    int w = 0, h = 0;
    PictureSize(s->mode, w, h);
    if (w != native_w_ || h != native_h_) {
      native_w_ = w;
      native_h_ = h;
      native_.assign(static_cast<size_t>(w) * h, 0);
      drawn_.clear();
      // Every mode fills the frame; the stream's pixel aspect makes it 4:3.
      scaler_.Configure(w, h, ViewRect{0, 0, format_.width, format_.height}, filter_);
    }
    FrameView f;
    f.mode = s->mode;
    f.picture = s->picture;
    f.colours = s->colours;
    f.cursor_col = s->cursor_col;
    f.cursor_row = s->cursor_row;
    FramePixels(f, s->blink, native_);
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (drawn_.size() == native_.size()) ChangedPart(native_.data(), drawn_.data(), w, h, x0, y0, x1, y1);
    if (x0 < x1 && y0 < y1) {
      const ViewRect drawn = scaler_.Draw(native_.data(), out_.data(), format_.width, x0, y0, x1, y1);
      if (fresh_from_ == fresh_to_) {
        fresh_from_ = drawn.y;
        fresh_to_ = drawn.y + drawn.h;
      } else {
        fresh_from_ = std::min(fresh_from_, drawn.y);
        fresh_to_ = std::max(fresh_to_, drawn.y + drawn.h);
      }
    } else if (count == 1 && encoder_.frames_written() > 0 && format_.fps_num == 0) {
      // Different bytes, the same pixels (a colour no pixel uses): nothing new to see.
      return;
    }
    drawn_.swap(native_);
    native_.resize(drawn_.size());
  }
  for (int64_t i = 0; i < count; ++i) {
    if (!encoder_.AddFrame(out_.data(), first_pts + i, fresh_from_ == fresh_to_, fresh_from_, fresh_to_)) return;
    fresh_from_ = fresh_to_ = 0;
  }
}

void CaptureHost::PostInstantsBefore(Ticks t) {
  // Instant k is at k * den / num seconds (wide: a long run at a rate like 30000/1001).
  const __int128 num = format_.fps_num, den = format_.fps_den;
  const int64_t first = next_instant_;
  while (next_instant_ * den * kTicksPerSecond < t * num) ++next_instant_;
  if (next_instant_ > first) video_.Post([this, first, n = next_instant_ - first] { Encode(nullptr, first, n); }, 0);
}

void CaptureHost::OnShowEvent(const ShowEvent& event, Ticks at) {
  clock_->OnShowEvent(event, at);
  text_.Add(event, at + offset_);
}

void CaptureHost::Present(const FrameView& frame) {
  if (clock_->WantsFrames()) clock_->Present(frame);
  // In the video's time: a playlist's entries follow one another.
  FrameView f = frame;
  f.time += offset_;
  if (encoder_.failed()) return;
  music_.ShowReached(f.time);
  TextBlink blink;
  if (f.mode == VideoMode::Text3 && TextBlinkVisible(f.picture, f.colours, f.cursor_col, f.cursor_row)) {
    blink = TextBlinkAt(f.number);
  }
  const bool first = !shown_;
  const bool changed = first || !Same(*shown_, f, blink);
  const bool constant = format_.fps_num > 0;
  // At a constant rate, the instants before this frame show the picture before it.
  if (constant && !first) PostInstantsBefore(f.time);
  if (changed) {
    auto s = std::make_shared<Shown>();
    s->mode = f.mode;
    s->picture.assign(f.picture.begin(), f.picture.end());
    std::copy_n(f.colours.begin(), 768, s->colours.begin());
    s->cursor_col = f.cursor_col;
    s->cursor_row = f.cursor_row;
    s->blink = blink;
    shown_ = s;
    // The first frame shows from the start of the run, as the sound does.
    video_.Post([this, s, pts = first ? 0 : f.time, n = constant ? 0 : 1] { Encode(s.get(), pts, n); },
                s->picture.size());
  }
  if (progress_) Report(f.time, false);
}

bool CaptureHost::Finish(Ticks end) {
  if (!shown_) {
    // Nothing was shown: a black picture for the length of the run.
    shown_ = std::make_shared<Shown>();
    if (format_.fps_num == 0) video_.Post([this] { Encode(nullptr, 0, 1); }, 0);
  }
  if (format_.fps_num > 0) PostInstantsBefore(end);
  music_.Finish(end);
  text_.Finish(end);
  video_.Drain();
  encoder_.AddChapters(chapters_ ? *chapters_ : text_.chapters(), end);
  return encoder_.Finish(format_.fps_num > 0 ? next_instant_ : end);
}

void CaptureHost::EndProgress(const std::string& written) {
  if (progress_) Report(clock_->Now() + offset_, true, written);
}

void CaptureHost::Report(Ticks now, bool last, const std::string& written) {
  const auto t = std::chrono::steady_clock::now();
  if (!last && t - reported_ < std::chrono::milliseconds(250)) return;
  reported_ = t;
  const double wall = std::chrono::duration<double>(t - started_).count();
  const double show = static_cast<double>(now) / kTicksPerSecond;
  const double pace = wall > 0 ? show / wall : 0.0;
  const double mb = static_cast<double>(encoder_.file_size()) / 1e6;
  const long long frames = static_cast<long long>(encoder_.frames_written());
  char line[400];
  if (last && !written.empty()) {
    std::snprintf(line, sizeof line,
                  "\rcapture: wrote %s: %.1f s of show, %lld frames, %.1f MB, in %.1f s (%.1fx real time)\x1b[K\n",
                  written.c_str(), show, frames, mb, wall, pace);
    std::fputs(line, stderr);
    std::fflush(stderr);
    return;
  }
  char scene[24] = "";
  if (report_scene_ && *report_scene_ > 0) std::snprintf(scene, sizeof scene, ", scene %d", *report_scene_);
  // The show's length is known ahead; the time left goes by the pace so far,
  // once that says something: the first frames bear the encoders' start, and
  // the opening's animation is denser than the scenes after it, so an
  // estimate from the first few per cent would be many times too long.
  char done[48] = "";
  if (length_ > 0) {
    const double share = std::min(1.0, static_cast<double>(now) / static_cast<double>(length_));
    const int percent = static_cast<int>(share * 100);
    if (last || share < kShareBeforeEstimate) {
      std::snprintf(done, sizeof done, " (%d %%)", percent);
    } else {
      std::snprintf(done, sizeof done, " (%d %%, %.0f s left)", percent, wall * (1 - share) / share);
    }
  }
  std::snprintf(line, sizeof line, "\rcapture: %.1f s of show%s%s, %lld frames, %.1fx real time, %.1f MB\x1b[K", show,
                done, scene, frames, pace, mb);
  std::fputs(line, stderr);
  if (last) std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace kobrix
