// The window host: the show's picture in an SDL window, its keys from the
// keyboard, its retrace clock on the steady clock of the machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/host.h"
#include "display/show_events.h"
#include "host/cli/options.h"
#include "host/live/player.h"
#include "host/live/replay.h"
#include "host/picture/scaler.h"
#include "host/picture/text_screen.h"
#include "host/window/pacing.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;
union SDL_Event;

namespace kobrix {

class Gamepads;
class MediaRemote;

// What the window's keys do to the music.
class MusicControls {
 public:
  virtual ~MusicControls() = default;
  virtual void SetPaused(bool paused) = 0;
  virtual void SetVolume(int percent) = 0;
  // Where the music says that a module it was to play cannot be played.
  virtual void SetOnUnplayable(std::function<void(const std::string&)> /*say*/) {}
};

// The show's clock in the window is the headless one, only paced by the real
// clock: Now() moves only where the show waits, to the time it waited for, and
// a key arrives at the end of the wait it was typed in. So a run is the same
// procedure on the same inputs every time, and any time of it can be reached
// again by replaying it from the start, unpresented and silent, with the keys
// at the times they arrived.
class WindowHost final : public Host {
 public:
  // Nullptr with the reason when there is no display to open a window on.
  static std::unique_ptr<WindowHost> Create(const RunOptions& run, const WindowOptions& options, std::string& error);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  Ticks Now() override;
  // Sleeps to the deadline, handling window events on the way. Throws
  // ProgramExit when the window is closed or a signal asks the run to end.
  void SleepUntil(Ticks t) override;
  void Present(const FrameView& frame) override;
  // The waits in a still stretch sleep to the next moment that matters (its
  // end, a blink, a key due, a note's end) or to the next event, then return
  // at once, in order, until the show has caught up with the real clock.
  void HoldsStill(Ticks after, Ticks until) override;
  bool WantsFrames() const override;
  std::optional<uint8_t> TakeArrivedKey() override;
  // The next typed-ahead key's time; kKeyTimeUnknown when only the keyboard is left.
  Ticks NextKeyTime() override;
  Ticks TimeOfDay() override;
  static constexpr Ticks kLastScreenHold = kLiveLastScreenHold;
  Ticks LastScreenHold() const override { return kLastScreenHold; }
  // --no-vesa acts as in every kind of run: an adapter without mode 101h.
  bool VesaAvailable() const override { return vesa_; }
  // Played in a loop, a wait for a key the script has none for holds this
  // long and ends the round: nobody may be there to type one.
  static constexpr Ticks kLoopDryHold = 5 * kTicksPerSecond;
  Ticks HoldWhenKeysRunDry() const override { return loop_ ? kLoopDryHold : kNoHold; }
  // Keeps the part on screen for the jumps between parts.
  void OnShowEvent(const ShowEvent& event, Ticks at) override;

  // The next run of the show is replayed up to the jump (Replay::Begin) and
  // goes on live from there; on_live is called with the target at that moment.
  // Ctrl+Right, Ctrl+Left, Ctrl+PgDn and Ctrl+PgUp throw a LiveJump from a wait.
  void BeginReplay(const LiveJump& jump);
  void SetOnLive(std::function<void(Ticks)> on_live) { on_live_ = std::move(on_live); }
  bool replaying() const { return replay_.active(); }
  void SetMusic(MusicControls* music);

  // A note over the picture's corner for a moment, in the window only (never
  // in the show's picture, its trace or a screenshot): what a key did, where a
  // jump landed, what is wrong with the data. It replaces the last of its
  // kind; a newline starts a second line.
  enum class NoteKind { kVolume, kJump, kScreenshot, kData, kMusic };
  void Note(NoteKind kind, const std::string& text);

  // The show has ended and the window holds a screen of its own: a replay
  // still running ends here, on the real clock, and jumps have nowhere to go.
  void EndShow();
  // round.cpp: the show played again and again (--loop, --playlist). The
  // window stays; each round is a fresh run on the keys, clock and adapter
  // given, with the volume as the viewer left it. StartLoop hides the
  // pointer and keeps the screen saver off while the show plays.
  void StartLoop();
  void BeginRound(const RunOptions& run);
  // Whether the viewer ended the run (Ctrl+Q, the window closed): the rounds stop.
  bool ending() const { return ending_.has_value(); }

 private:
  WindowHost(const RunOptions& run, const WindowOptions& options);
  // host.cpp
  bool Open(std::string& error);
  // gamepad.cpp
  void OpenGamepads();
  void HandleGamepad(const SDL_Event& e);
  // remote_control.cpp: the desktop's media controls, polled with the window's events.
  void OpenRemote();
  void PollRemote();
  // round.cpp: every later wait ends the run the same way, so a quit that the
  // show swallows (in its last screen's hold) still ends the rounds.
  [[noreturn]] void End(ProgramExit exit);
  // clock.cpp
  static Ticks LocalTimeOfDay();
  void ThrowIfEnding();
  void WhilePaused();
  void GoLive();
  // Whether the wait to t may end later than t: the frame at t repeats the
  // one shown, and nothing the window shows changes at t either.
  bool MaySleepThrough(Ticks t) const;
  bool InStillStretch(Ticks t) const { return t > still_after_ && t <= still_until_; }
  // When a wait that sleeps through must wake at the latest.
  std::chrono::steady_clock::time_point StillWake(std::chrono::steady_clock::time_point now) const;
  // Sleeps to wake or to the window's next event, which it handles.
  void WaitForEvents(std::chrono::steady_clock::time_point wake);
  // The show's time the real clock is at.
  Ticks RealShowTime() const;
  // The time of the next frame whose blink phases differ from the shown one's.
  Ticks NextBlinkTime() const;
  // events.cpp
  void HandleEvents();
  void HandleEvent(const SDL_Event& e);
  void HandleKeyDown(const SDL_Event& e);
  void ScheduleTypedKey(uint8_t code);
  // A click on the picture at (x, y) in the window's coordinates: on the
  // menu its line's answer, elsewhere in the show a key, as a tap on the page.
  void HandleClick(int x, int y);
  void AskJump(JumpKind kind);
  void ChangeVolume(int step, bool toggle_mute);
  // draw.cpp
  bool UseMode(VideoMode mode);
  void Redraw();
  void Draw();
  void DrawOnSurface();
  // The labels over the picture, in the window only: in the top right corner
  // PAUSED, the time (Ctrl+T), the pacing (F2) and the notes; the keys (F1)
  // in the middle.
  // Each is a box of lines of the text screen's font.
  struct LabelText {
    std::vector<std::string> lines;
    bool centred = false;
    bool operator==(const LabelText&) const = default;
  };
  struct Label {
    ViewRect at;
    std::vector<uint32_t> px;
  };
  // What they should say now.
  std::vector<LabelText> LabelTexts() const;
  // Lays them out again for the output size when they changed, handing over
  // the ones they replace; whether they changed.
  bool LayOutLabels(int out_w, int out_h, std::vector<Label>& gone);
  // Whether the window shows other labels than it should (the picture is live).
  bool LabelsChanged() const;
  void DrawLabelsOnRenderer();
  void AddNote(NoteKind kind, const std::string& text);  // drawn with the next picture
  // Drops the notes whose time is up and redraws where the labels changed.
  void UpdateLabels();
  // screenshot.cpp
  void SaveScreenshot();

  WindowOptions options_;
  ScaleFilter scale_;
  bool vesa_ = true;
  Ticks time_of_day_at_start_ = 0;
  // The show's clock: now_ is where it is, origin_ the real time of show time 0.
  Ticks now_ = 0;
  Ticks sleeping_to_ = 0;
  // HoldsStill: the frames after still_after_ up to still_until_ repeat the
  // one at still_after_ (none when still_until_ < 0); whether the waits are
  // behind the real clock after sleeping through some of them.
  Ticks still_after_ = 0;
  Ticks still_until_ = -1;
  bool catching_up_ = false;
  std::chrono::steady_clock::time_point origin_;
  // The replay after a jump, and the parts on the screen so far.
  Replay replay_;
  std::function<void(Ticks)> on_live_;
  bool paused_ = false;
  struct ShownNote {
    NoteKind kind;
    std::vector<std::string> lines;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<ShownNote> notes_;  // in the order they came
  bool help_ = false;             // F1: the keys over the picture
  bool show_time_ = false;        // Ctrl+T
  WindowPacing pacing_;           // F2
  std::string not_there_;         // why the last jump stayed where it was
  bool show_over_ = false;        // EndShow
  // The labels in the window now, from these lines, laid out for this size.
  std::vector<Label> labels_;
  std::vector<LabelText> label_texts_;
  int label_out_w_ = 0, label_out_h_ = 0;
  bool loop_ = false;
  std::optional<ProgramExit> ending_;
  std::unique_ptr<Gamepads> gamepads_;
  std::unique_ptr<MediaRemote> remote_;
  bool drop_text_ = false;  // the key that ended a pause types nothing either
  MusicControls* music_ = nullptr;
  int volume_ = 100;
  bool muted_ = false;
  int screenshot_number_ = 1;
  uint64_t shown_frame_ = 0;  // the number and time of the frame in pixels_
  Ticks shown_frame_time_ = 0;

  SDL_Window* window_ = nullptr;
  // With a graphics processor, a renderer scales; without one, the Scaler
  // draws straight into the window's surface, only where the picture changed.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  Scaler scaler_;
  SDL_Texture* picture_ = nullptr;    // the mode's own size, nearest
  SDL_Texture* prescaled_ = nullptr;  // whole multiples of it, linear to the window
  int prescale_x_ = 0, prescale_y_ = 0;
  bool prescaled_current_ = false;
  bool shown_ = false;
  bool fullscreen_ = false;

  std::optional<VideoMode> mode_;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;  // the converted picture, 0x00RRGGBB
  std::vector<uint32_t> drawn_;   // what the window's surface shows of it
  TextBlinkWatch blink_;
  bool picture_dirty_ = true;  // pixels_ not yet in the texture
  bool window_dirty_ = true;   // the window needs drawing again
  // The last text screen shown, for clicks on the menu.
  std::vector<uint8_t> text_cells_;

  // Every key of the run in the order the show takes them: typed ahead
  // (--keys) at their times, typed in the window at the end of the wait they
  // came in. A replay takes them again from the start.
  struct ScheduledKey {
    Ticks time = 0;
    uint8_t code = 0;
    bool typed_live = false;
  };
  std::vector<ScheduledKey> schedule_;
  size_t next_key_ = 0;
};

}  // namespace kobrix
