#include "host/live/replay.h"

#include <algorithm>
#include <cstdio>

namespace kobrix {

void Replay::Begin(const LiveJump& jump) {
  const Ticks target = std::max<Ticks>(jump.target, 0);
  seek_ = jump.part;
  fallback_ = target;
  to_ = jump.part ? target + kPartSeekLimit : target;
  lands_paused_ = jump.paused;
  part_ = -1;
  part_kind_ = PartKind::Menu;
  part_title_.clear();
  part_starts_.clear();
}

Replay::Wait Replay::At(Ticks t) {
  if (!to_) return Wait::kLive;
  if (t <= *to_) return Wait::kReplayed;
  if (seek_) {
    seek_.reset();
    to_.reset();
    return Wait::kNotThere;
  }
  landed_ = *to_;
  to_.reset();
  return Wait::kGoLive;
}

bool Replay::Finish(Ticks now) {
  if (!to_) return false;
  landed_ = std::min(now, *to_);
  to_.reset();
  seek_.reset();
  return true;
}

void Replay::OnPart(const ShowEvent& event, Ticks at) {
  if (event.kind != ShowEvent::Kind::Part) return;
  part_ = event.part;
  part_kind_ = event.part_kind;
  part_title_ = event.text;
  part_starts_.resize(static_cast<size_t>(std::max(event.part + 1, 0)), at);
  if (event.part >= 0) part_starts_[static_cast<size_t>(event.part)] = at;
  if (!to_) return;
  if (event.part_kind == PartKind::Credits && *to_ > at) {
    // A jump past the end lands on the last screen, which then ends as the show does.
    to_ = at;
    seek_.reset();
  }
  if (seek_ && seek_->Matches(event)) {
    // Live from this frame on: the replay shows it and goes on from here.
    to_ = at;
    seek_.reset();
  }
}

std::string Replay::Where(Ticks at) const {
  const int64_t ms = TicksToMicros(at) / 1000;
  char time[40];
  std::snprintf(time, sizeof time, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return std::string(time) + ", " + (part_ >= 0 ? part_title_ : "before the menu");
}

Replay::Asked Replay::Ask(JumpKind kind, Ticks now, bool paused) const {
  // Before the menu is on the screen there is nowhere to go; the menu itself
  // is never gone back to: its answers stand.
  if (part_ < 0) return {};
  switch (kind) {
    case JumpKind::kSkipAhead:
      return {LiveJump{now + kSkipStep, paused, std::nullopt}, ""};
    case JumpKind::kSkipBack:
      if (part_ < 1) return {};
      return {LiveJump{std::max(now - kSkipStep, part_starts_[1]), paused, std::nullopt}, ""};
    case JumpKind::kNextPart: {
      if (part_kind_ == PartKind::Credits) return {std::nullopt, "the credit screen is the last part"};
      PartTarget to;
      to.part = part_ + 1;
      return {LiveJump{now, paused, to}, ""};
    }
    case JumpKind::kPartBack: {
      if (part_ < 1) return {};
      const int back =
          part_ > 1 && now - part_starts_[static_cast<size_t>(part_)] < kStillAtStart ? part_ - 1 : part_;
      PartTarget to;
      to.part = back;
      return {LiveJump{part_starts_[static_cast<size_t>(back)], paused, to}, ""};
    }
  }
  return {};
}

}  // namespace kobrix
