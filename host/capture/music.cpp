#include "host/capture/music.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace kobrix {

CaptureMusic::CaptureMusic(std::string interpolation, CaptureEncoder& encoder, MusicPlan plan, int volume,
                           double gain)
    : encoder_(encoder),
      plan_(std::move(plan)),
      last_frame_(INT64_MAX),
      track_(std::move(interpolation), *this),
      thread_([this, volume, gain] {
        // A buffer the system would not give ends the capture, as a failed write does.
        try {
          track_.SetVolume(volume);
          track_.SetGain(gain);
          Play();
        } catch (const std::exception& e) {
          encoder_.FailFor(e);
        }
      }) {}

CaptureMusic::~CaptureMusic() {
  // Set before the wake-up, so that a thread waiting in Write finds Accepting() false and renders
  // no further.
  last_frame_ = 0;
  ShowReached(INT64_MAX);
  if (thread_.joinable()) thread_.join();
}

void CaptureMusic::ShowReached(Ticks t) {
  {
    std::lock_guard lock(show_mutex_);
    show_time_ = std::max(show_time_, t);
  }
  show_moved_.notify_one();
}

void CaptureMusic::Track::Write(std::span<const int16_t> interleaved) {
  {
    std::unique_lock lock(owner_.show_mutex_);
    owner_.show_moved_.wait(lock, [&] {
      const Ticks show = owner_.show_time_;
      // The first test keeps show + kLead from overflowing once ShowReached(INT64_MAX) has lifted
      // the limit. With the show at 10 s, the limit is FramesAt(30 s).
      return show > INT64_MAX - kLead || frames_rendered() <= FramesAt(show + kLead) || !Accepting();
    });
  }
  owner_.encoder_.AddAudio(interleaved);
}

void CaptureMusic::Play() {
  for (const MusicCue& cue : plan_.cues) {
    if (encoder_.failed() || track_.frames_rendered() >= last_frame_) return;
    track_.RenderTo(cue.at);
    if (cue.module.empty()) {
      track_.Stop(cue.at);
    } else {
      track_.Start(cue.module, cue.at);
    }
  }
  track_.RenderTo(plan_.end);
  track_.End();
  // The frames of the last seconds wait for the sound's last piece.
  encoder_.EndSound();
}

bool CaptureMusic::Start(const std::filesystem::path& module, Ticks show_now) {
  const Ticks now = show_now + offset_;
  const bool expected = next_cue_ < plan_.cues.size() && plan_.cues[next_cue_].at == now &&
                        plan_.cues[next_cue_].module == module;
  if (!expected) {
    diverged_ = true;
    return false;
  }
  return plan_.cues[next_cue_++].plays;
}

void CaptureMusic::Stop(Ticks show_now) {
  const Ticks now = show_now + offset_;
  const bool expected =
      next_cue_ < plan_.cues.size() && plan_.cues[next_cue_].at == now && plan_.cues[next_cue_].module.empty();
  if (expected) {
    ++next_cue_;
  } else {
    diverged_ = true;
  }
}

void CaptureMusic::EntryEnded(Ticks end) {
  if (next_cue_ < plan_.cues.size() && plan_.cues[next_cue_].entry_end && plan_.cues[next_cue_].at == end) ++next_cue_;
}

void CaptureMusic::Finish(Ticks end) {
  // A run ended early by a signal ends its sound there too; whatever the
  // thread rendered beyond it is cut by the encoder.
  const int64_t last = track_.FramesAt(end);
  // Lowered before ShowReached lifts the limit; otherwise the woken thread would render the rest
  // of the plan.
  if (end < plan_.end) last_frame_ = last;
  ShowReached(INT64_MAX);
  thread_.join();
  if (end > plan_.end) track_.RenderTo(end);  // only when the runs differed
  encoder_.EndSoundAt(last);
}

}  // namespace kobrix
