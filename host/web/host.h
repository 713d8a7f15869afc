// The page's host: the show's picture on the page's canvas, its keys from the
// page's keyboard, its retrace clock on the page's clock. Waits return to the
// browser until their deadline (the program is built with Asyncify), so the
// page stays live while the show sleeps. A virtual clock, as headless runs
// have, lets a test stop on a chosen frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display/host.h"
#include "host/cli/options.h"
#include "host/live/player.h"
#include "host/live/replay.h"
#include "host/picture/text_screen.h"
#include "host/web/music.h"

namespace kobrix {

class WebHost final : public Host {
 public:
  // The keys, the clock's time of day and --no-vesa from run; with
  // virtual_clock (--headless) the run is on the virtual clock and stops on
  // stop_frame (when not -1) or at live.start_at, as a live one is replayed
  // up to there (main.cpp).
  WebHost(const RunOptions& run, const LiveOptions& live, bool virtual_clock, int64_t stop_frame);

  Ticks Now() override;
  // Throws ProgramExit when the page asked the run to end.
  void SleepUntil(Ticks t) override;
  void Present(const FrameView& frame) override;
  std::optional<uint8_t> TakeArrivedKey() override;
  Ticks NextKeyTime() override;
  Ticks TimeOfDay() override;
  bool VesaAvailable() const override { return !run_.no_vesa; }
  // Live, the credit line stays a moment as in the window; a virtual run
  // ends as a headless one does.
  Ticks LastScreenHold() const override { return virtual_clock_ ? 0 : kLiveLastScreenHold; }
  // Tells the page the part (for its title) and the caption (for its live
  // region), and keeps the parts' times for the jumps between them.
  void OnShowEvent(const ShowEvent& event, Ticks at) override;

  // A jump the page asked for, made at the next wait (a LiveJump thrown).
  void RequestJump(JumpKind kind);
  // The next run of the show (live clock) is replayed, unseen and unheard, up
  // to the jump (Replay::Begin), and goes on live from there.
  void BeginReplay(const LiveJump& jump);
  // The run is over: a replay still on (a start past the end) shows the last
  // frame; returns where it landed as a sentence, "" when no replay was on.
  std::string EndReplay();
  // Said before where a replay lands, once ("the report has 37 scenes").
  void SetLandingNote(std::string note) { landing_note_ = std::move(note); }
  // A virtual run with a start point: whether it got there.
  bool reached_start() const { return !live_.start_at || stopped_on_frame_; }

  // From the page: a key for the show (or the end of a pause: that key is
  // gone, as on the PC), the end of the run with its message, the pause.
  void PushKey(uint8_t code);
  void RequestEnd(std::string message = "");
  // While paused the show's clock stands still and the music is silent; the
  // run sleeps until the page wakes it, with no wake-ups meanwhile.
  void TogglePause();
  bool paused() const { return paused_; }
  void SetMusic(WebMusic* music) { music_ = music; }

  // Before the show first reads a data file: waits, as a pause does, until the
  // page has it whole (or knows it will not come).
  void AwaitFile(const std::filesystem::path& path);
  // A data file's size as soon as the page knows it (before the file has
  // arrived, when the server said it), -1 when the set has no such file.
  int64_t DataFileSize(const std::filesystem::path& path);

  // The answer key of the menu line on row (0-based) of the text screen last
  // shown, 0 when that row offers none or the screen is not in text mode.
  uint8_t AnswerKeyOnRow(int row) const;
  // That line's text, for the page's answer buttons; empty as above.
  std::string AnswerTextOnRow(int row) const;
  // A virtual run asked to stop on a frame: whether it was shown, and the
  // last frame the run reached.
  bool reached_stop_frame() const { return stopped_on_frame_; }
  uint64_t last_frame() const { return last_frame_; }

 private:
  void ThrowIfEnding();
  // The page's clock: the show's time while it keeps up with it.
  Ticks PageNow() const;
  // Holds the show's clock while fn waits for the page.
  template <typename Fn>
  void HoldClock(Fn fn);
  // Renders the music the page's sound output will want before the next wake.
  void FillAudio();
  // Returns the sentence that says where the run went live.
  std::string GoLive();
  // The last frames showed nothing new (graphics modes only): the run need
  // not wake for each of the next ones.
  bool StillPicture() const;
  // Whether the frame is the one a virtual run stops on.
  bool IsStopFrame(const FrameView& frame) const;
  // Hands rgba_ to the page as the picture of frame, whole or what changed.
  void DrawOnPage(double frame, bool whole);
  // A graphics frame converted whole: its indices and colours kept for the next.
  void KeepIndexed(const FrameView& f);
  // A graphics frame in the colours of the one converted before: only its
  // rows that differ are converted and handed to the page. False (nothing
  // done) when the frame has to be converted whole.
  bool DrawChangedRows(const FrameView& f);

  const RunOptions run_;
  const LiveOptions live_;
  const bool virtual_clock_;
  const int64_t stop_frame_;  // virtual clock: the frame to show and stop on
  double start_ms_ = 0;
  Ticks time_of_day_at_start_ = 0;
  Ticks virtual_now_ = 0;
  size_t next_key_ = 0;
  struct TypedKey {
    Ticks typed_at;  // on the page's clock
    uint8_t code;
  };
  std::deque<TypedKey> keys_;
  // After sleeping through a still picture: the show's clock (virtual_now_)
  // steps through the retraces it slept past until it reaches the page's.
  bool catching_up_ = false;
  bool end_requested_ = false;
  std::string end_message_;
  bool paused_ = false;
  WebMusic* music_ = nullptr;
  bool stopped_on_frame_ = false;
  uint64_t last_frame_ = 0;
  std::vector<uint8_t> text_screen_;  // the last text-mode picture, for taps

  // Keys typed on the page, with the time the show took them: a replay takes
  // them again at those times.
  std::vector<ScriptedKey> typed_;
  size_t next_typed_ = 0;
  // A replay after a jump and the parts on the canvas so far; whether the
  // replay's last frame waits for the canvas; the jump asked for.
  Replay replay_;
  bool replay_frame_pending_ = false;
  std::optional<LiveJump> jump_;
  std::string landing_note_;
  bool stop_next_frame_ = false;  // a virtual run's start part begins at the next frame

  std::optional<VideoMode> mode_;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> rgba_;   // the canvas's picture, bytes R, G, B, A
  std::vector<uint32_t> drawn_;  // the picture the page was last given
  std::vector<float> planar_;    // the music's last piece for the page
  // rgba_ as indices and colours, while it is a graphics picture the page
  // was given, and those colours as rgba_'s pixels.
  std::vector<uint8_t> indexed_;
  std::vector<uint8_t> indexed_colours_;
  std::array<uint32_t, 256> indexed_pixels_{};
  TextBlinkWatch blink_;
  int unchanged_frames_ = 0;  // frames in a row that showed nothing new
};

}  // namespace kobrix
