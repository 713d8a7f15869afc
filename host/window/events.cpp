// The window's events: closing, exposing, the port's own keys, and the
// show's keys into the run's key schedule.
#include <cctype>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "display/text_console.h"
#include "host/live/tap.h"
#include "host/picture/view.h"
#include "host/window/host.h"
#include "host/window/keys.h"

namespace kobrix {

std::optional<uint8_t> WindowHost::TakeArrivedKey() {
  ThrowIfEnding();
  if (next_key_ < schedule_.size() && schedule_[next_key_].time <= now_) {
    still_until_ = -1;  // the show may answer it with a picture
    return schedule_[next_key_++].code;
  }
  return std::nullopt;
}

Ticks WindowHost::NextKeyTime() {
  // Only the typed-ahead keys are known in advance, in a replay as live.
  for (size_t i = next_key_; i < schedule_.size(); ++i) {
    if (!schedule_[i].typed_live) return schedule_[i].time;
  }
  // In a loop no one may be there to type: a wait for a key holds a moment and ends the round.
  if (loop_ && next_key_ == schedule_.size()) return kNoMoreKeys;
  return kKeyTimeUnknown;
}

void WindowHost::HandleEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  PollRemote();
}

void WindowHost::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      End(ProgramExit{0, "", "kobrix: window closed"});
    case SDL_KEYDOWN:
      HandleKeyDown(e);
      break;
    case SDL_TEXTINPUT:
      // Alt+Enter and the port's Ctrl keys never type anything, so all text is the show's.
      if (drop_text_ || paused_) {
        drop_text_ = false;
        break;
      }
      if (std::string_view(e.text.text) == "?") {
        // As F1: the window's keys; the key that closes them is not the show's either.
        help_ = true;
        UpdateLabels();
        break;
      }
      for (uint8_t c : TextToCp437(e.text.text)) ScheduleTypedKey(c);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) HandleClick(e.button.x, e.button.y);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) End(ProgramExit{0, "", "kobrix: window closed"});
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED) {
        window_dirty_ = true;
      }
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
      HandleGamepad(e);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      picture_dirty_ = true;
      window_dirty_ = true;
      break;
    default:
      break;
  }
}

void WindowHost::HandleKeyDown(const SDL_Event& e) {
  using A = KeyDownAction;
  const KeyDownAction a = ClassifyKeyDown(e.key.keysym.sym, e.key.keysym.mod);
  switch (a.kind) {
    case A::kNothing:
      return;
    case A::kToggleFullscreen:
      if (e.key.repeat) return;
      fullscreen_ = !fullscreen_;
      SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      window_dirty_ = true;
      return;
    case A::kQuit:
      End(ProgramExit{0, "",
                      e.key.keysym.sym == SDLK_AUDIOSTOP ? "kobrix: stopped (the Stop key)" : "kobrix: quit (Ctrl+Q)"});
    case A::kScreenshot:
      if (!e.key.repeat) SaveScreenshot();
      return;
    case A::kMute:
      if (!e.key.repeat) ChangeVolume(0, true);
      return;
    case A::kVolumeUp:
      ChangeVolume(10, false);
      return;
    case A::kVolumeDown:
      ChangeVolume(-10, false);
      return;
    case A::kSkipAhead:
      return AskJump(JumpKind::kSkipAhead);
    case A::kSkipBack:
      return AskJump(JumpKind::kSkipBack);
    case A::kNextPart:
      return AskJump(JumpKind::kNextPart);
    case A::kPartBack:
      return AskJump(JumpKind::kPartBack);
    case A::kPause:
      if (!e.key.repeat) paused_ = !paused_;
      return;
    case A::kHelp:
      if (!e.key.repeat) help_ = !help_;
      UpdateLabels();
      return;
    case A::kShowTime:
      if (!e.key.repeat) show_time_ = !show_time_;
      UpdateLabels();
      return;
    case A::kPacing:
      if (!e.key.repeat) pacing_.Toggle();
      UpdateLabels();
      return;
    case A::kCode:
    case A::kCharacterFollows:
      break;
  }
  if (help_) {
    // Any other key closes the list of keys, and is gone.
    help_ = false;
    drop_text_ = a.kind == A::kCharacterFollows;
    UpdateLabels();
    return;
  }
  if (paused_) {
    // As on the PC: any other key ends the pause and is gone.
    if (!e.key.repeat) paused_ = false;
    drop_text_ = a.kind == A::kCharacterFollows;
    return;
  }
  if (a.kind == A::kCode) ScheduleTypedKey(a.code);
}

void WindowHost::AskJump(JumpKind kind) {
  if (show_over_) {
    Note(NoteKind::kJump, "the show is over");
    return;
  }
  const Replay::Asked asked = replay_.Ask(kind, now_, paused_);
  if (asked.jump) throw *asked.jump;
  if (!asked.refusal.empty()) {
    std::fprintf(stderr, "kobrix: %s\n", asked.refusal.c_str());
    Note(NoteKind::kJump, asked.refusal);
  }
}

void WindowHost::HandleClick(int x, int y) {
  // As a key: it closes the list of keys, or ends a pause, and is gone.
  if (help_) {
    help_ = false;
    UpdateLabels();
    return;
  }
  if (paused_) {
    paused_ = false;
    return;
  }
  if (!mode_) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  const ViewRect v = FitFourThree(w, h);
  if (x < v.x || y < v.y || x >= v.x + v.w || y >= v.y + v.h) return;
  uint8_t key = kTapKey;
  if (*mode_ == VideoMode::Text3) {
    // On the menu only a line with an answer types; any other text screen (the
    // credit line, the screens of no data or of a file error) takes any key.
    const uint8_t answer = AnswerKeyOnRow(text_cells_, (y - v.y) * kTextRows / v.h);
    const bool menu = replay_.part() >= 0 && replay_.part_kind() == PartKind::Menu;
    if (answer) {
      key = answer;
    } else if (menu) {
      return;
    }
  }
  ScheduleTypedKey(key);
}

// A key typed in the window arrives at the end of the wait it came in, after
// the keys already due by then. In a still stretch the waits are behind the
// real clock: it arrives at the end of the first wait that ends after it came.
void WindowHost::ScheduleTypedKey(uint8_t code) {
  const Ticks time = InStillStretch(sleeping_to_) ? std::max(sleeping_to_, RealShowTime()) : sleeping_to_;
  const auto at = std::upper_bound(schedule_.begin() + static_cast<std::ptrdiff_t>(next_key_), schedule_.end(), time,
                                   [](Ticks t, const ScheduledKey& k) { return t < k.time; });
  schedule_.insert(at, {time, code, true});
}

void WindowHost::ChangeVolume(int step, bool toggle_mute) {
  if (toggle_mute) {
    muted_ = !muted_;
  } else {
    volume_ = std::clamp(volume_ + step, 0, 100);
    muted_ = false;
  }
  if (music_) music_->SetVolume(muted_ ? 0 : volume_);
  const std::string said = muted_ ? std::string("muted") : "volume " + std::to_string(volume_) + "%";
  std::fprintf(stderr, "kobrix: %s\n", said.c_str());
  std::string label = said;
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Note(NoteKind::kVolume, label);
}

}  // namespace kobrix
