// The window's show clock: the headless clock paced by the steady clock,
// stopped while paused, and run through unpaced in a replay.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "host/picture/text_screen.h"
#include "host/platform/system.h"
#include "host/run/end_signal.h"
#include "host/window/host.h"

namespace kobrix {
namespace {

using namespace std::chrono_literals;

// A wait never sleeps longer than this between looks at the window's events;
// the show's own waits are a retrace long at most, so it seldom matters.
constexpr auto kLongestNap = std::chrono::milliseconds(50);
// Sleeping through a still picture, the window still looks at the desktop's
// media controls (which no window event announces) this often, and at least
// once a second at its own events.
constexpr auto kRemoteNap = std::chrono::milliseconds(100);
constexpr auto kLongestStillNap = std::chrono::seconds(1);
// With a game controller open SDL polls it instead of sleeping on the
// display's connection: the window then naps a retrace at a time.
constexpr auto kGamepadNap = std::chrono::milliseconds(14);
// SDL's timeout is in whole milliseconds and its wake-up may come late on a
// busy machine: the last of a sleep is a precise one.
constexpr auto kPreciseTail = std::chrono::milliseconds(3);

std::chrono::nanoseconds Nanos(Ticks t) { return std::chrono::nanoseconds(TicksToNanos(t)); }

}  // namespace

Ticks WindowHost::LocalTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const std::tm local = platform::LocalTime(secs);
  const auto sub = now - std::chrono::system_clock::from_time_t(secs);
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sub).count();
  return (static_cast<Ticks>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * kTicksPerSecond +
         NanosToTicks(std::clamp<int64_t>(ns, 0, 999999999));
}

Ticks WindowHost::Now() { return now_; }

Ticks WindowHost::TimeOfDay() { return (time_of_day_at_start_ + now_) % (24 * 3600 * kTicksPerSecond); }

void WindowHost::BeginReplay(const LiveJump& jump) {
  replay_.Begin(jump);
  now_ = sleeping_to_ = 0;
  still_until_ = -1;
  catching_up_ = false;
  paused_ = false;
  // Keys typed after the target are undone with the rest of that time.
  const Ticks target = std::max<Ticks>(jump.target, 0);
  std::erase_if(schedule_, [&](const ScheduledKey& k) { return k.typed_live && k.time > target; });
  next_key_ = 0;
  blink_.Invalidate();  // the first frame drawn again is converted whole
}

void WindowHost::GoLive() {
  const Ticks target = replay_.landed();
  origin_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(TicksToNanos(target));
  window_dirty_ = true;
  surface_ = nullptr;
  paused_ = replay_.lands_paused();
  // Where it landed, for a moment, and why it is not where it was asked to go.
  const std::string where = replay_.Where(target);
  AddNote(NoteKind::kJump, not_there_.empty() ? where : not_there_ + "\n" + where);
  not_there_.clear();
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
  std::fprintf(stderr, "kobrix: at %s\n", where.c_str());
}

void WindowHost::EndShow() {
  show_over_ = true;
  notes_.clear();  // of the show; its end screen says what ended it
  replay_.Finish(now_);
  origin_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(TicksToNanos(now_));
  paused_ = false;
  window_dirty_ = true;
  surface_ = nullptr;
}

void WindowHost::OnShowEvent(const ShowEvent& event, Ticks at) { replay_.OnPart(event, at); }

bool WindowHost::WantsFrames() const { return replay_.WantsFrame(now_); }

void WindowHost::ThrowIfEnding() {
  ThrowIfEndSignalled();
  if (ending_) throw *ending_;
}

void WindowHost::SleepUntil(Ticks t) {
  ThrowIfEnding();
  t = std::max(t, now_);
  switch (replay_.At(t)) {
    case Replay::Wait::kReplayed:
      now_ = t;
      return;
    case Replay::Wait::kNotThere:
      not_there_ = "the show does not get there: it waits for a key";
      std::fprintf(stderr, "kobrix: %s\n", not_there_.c_str());
      throw replay_.Fallback();
    case Replay::Wait::kGoLive:
      GoLive();
      break;
    case Replay::Wait::kLive:
      break;
  }
  sleeping_to_ = t;
  // Behind the real clock after sleeping through a still picture, the waits
  // return at once until the show is level again: the events were looked at
  // on waking, and are again when the show next sleeps.
  if (catching_up_ && InStillStretch(t) && std::chrono::steady_clock::now() >= origin_ + Nanos(t)) {
    now_ = t;
    return;
  }
  catching_up_ = false;
  for (;;) {
    HandleEvents();
    ThrowIfEnding();
    UpdateLabels();
    if (paused_) {
      WhilePaused();
      continue;
    }
    const auto deadline = origin_ + Nanos(t);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    if (MaySleepThrough(t)) {
      // Nothing to show before the next moment that matters: no wake-up for
      // each retrace, the ones slept past are caught up on, in order.
      WaitForEvents(StillWake(now));
      catching_up_ = true;
      continue;
    }
    std::this_thread::sleep_until(std::min(deadline, now + kLongestNap));
  }
  now_ = t;
}

void WindowHost::HoldsStill(Ticks after, Ticks until) {
  still_after_ = after;
  still_until_ = until;
}

Ticks WindowHost::RealShowTime() const {
  return NanosToTicks(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_).count());
}

Ticks WindowHost::NextBlinkTime() const {
  const uint64_t next = (TextBlinkStep(shown_frame_) + 1) * 8;
  return shown_frame_time_ + static_cast<Ticks>(next - shown_frame_) * kPeriodText;
}

bool WindowHost::MaySleepThrough(Ticks t) const {
  if (!InStillStretch(t) || replay_.active()) return false;
  // A key due reaches the show at the end of the first wait that ends at or
  // after its time; that wait is on time, for the show may draw its answer.
  if (next_key_ < schedule_.size() && (schedule_[next_key_].typed_live || schedule_[next_key_].time <= t)) {
    return false;
  }
  // The text screen's blink turns over on a frame of its own.
  if (mode_ == VideoMode::Text3 && blink_.blinks() && t >= NextBlinkTime()) return false;
  return true;
}

std::chrono::steady_clock::time_point WindowHost::StillWake(std::chrono::steady_clock::time_point now) const {
  auto wake = now + (remote_ ? std::chrono::duration_cast<std::chrono::nanoseconds>(kRemoteNap)
                             : std::chrono::duration_cast<std::chrono::nanoseconds>(kLongestStillNap));
  const auto at = [&](Ticks t) { wake = std::min(wake, origin_ + Nanos(t)); };
  if (still_until_ != kForever) at(still_until_);
  if (next_key_ < schedule_.size()) at(schedule_[next_key_].time);
  if (mode_ == VideoMode::Text3 && blink_.blinks()) at(NextBlinkTime());
  for (const ShownNote& n : notes_) wake = std::min(wake, n.until);
  return wake;
}

void WindowHost::WaitForEvents(std::chrono::steady_clock::time_point wake) {
  const auto now = std::chrono::steady_clock::now();
  if (wake <= now) return;
  if (wake - now <= kPreciseTail) {
    std::this_thread::sleep_until(wake);
    return;
  }
  if (SDL_NumJoysticks() > 0) {
    std::this_thread::sleep_until(std::min(wake, now + kGamepadNap));
    return;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now - (kPreciseTail - 1ms)).count();
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(ms))) HandleEvent(e);
}

void WindowHost::WhilePaused() {
  const auto began = std::chrono::steady_clock::now();
  if (music_) music_->SetPaused(true);
  // However the pause ends (a key, a jump, the window closed), the music and
  // the clock go on from where they stopped.
  struct Resume {
    WindowHost& h;
    std::chrono::steady_clock::time_point began;
    ~Resume() {
      h.origin_ += std::chrono::steady_clock::now() - began;
      h.paused_ = false;
      if (h.music_) h.music_->SetPaused(false);
      if (h.loop_) SDL_DisableScreenSaver();
      h.window_dirty_ = true;
      h.surface_ = nullptr;
      if (h.mode_) h.Redraw();
    }
  } resume{*this, began};
  // A loop keeps the screen awake while it plays, not while it stands.
  if (loop_) SDL_EnableScreenSaver();
  window_dirty_ = true;
  if (mode_) Redraw();
  while (paused_) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(kLongestNap.count()))) HandleEvent(e);
    PollRemote();
    ThrowIfEnding();
    UpdateLabels();
    if (paused_ && window_dirty_ && mode_) Redraw();
  }
}

}  // namespace kobrix
