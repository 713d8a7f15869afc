// The window's show clock: the headless clock paced by the steady clock,
// stopped while paused, and run through unpaced in a replay.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "host/platform/system.h"
#include "host/run/end_signal.h"
#include "host/window/host.h"

namespace kobrix {
namespace {

// A wait never sleeps longer than this between looks at the window's events;
// the show's own waits are a retrace long at most, so it seldom matters.
constexpr auto kLongestNap = std::chrono::milliseconds(50);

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
  for (;;) {
    HandleEvents();
    ThrowIfEnding();
    UpdateLabels();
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
