// The page's host: the show's picture on the page's canvas, its keys from the
// page's keyboard, its retrace clock on the page's clock. Waits return to the
// browser until their deadline (the program is built with Asyncify), so the
// page stays live while the show sleeps. A virtual clock, as headless runs
// have, lets a test stop on a chosen frame.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display/host.h"
#include "host/cli/values.h"
#include "host/picture/text_screen.h"
#include "host/web/music.h"

namespace kobrix {

class WebHost final : public Host {
 public:
  struct Setup {
    bool virtual_clock = false;
    std::vector<ScriptedKey> keys;  // the virtual clock's keys
    Ticks clock_at_start = 0;       // the virtual clock's time of day
    bool vesa = true;
    int64_t stop_frame = -1;  // virtual clock: the frame to show and stop on
  };
  explicit WebHost(Setup setup);

  Ticks Now() override;
  // Throws ProgramExit when the page asked the run to end.
  void SleepUntil(Ticks t) override;
  void Present(const FrameView& frame) override;
  std::optional<uint8_t> TakeArrivedKey() override;
  Ticks NextKeyTime() override;
  Ticks TimeOfDay() override;
  bool VesaAvailable() const override { return setup_.vesa; }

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
  // A virtual run asked to stop on a frame: whether it was shown, and the
  // last frame the run reached.
  bool reached_stop_frame() const { return stopped_on_frame_; }
  uint64_t last_frame() const { return last_frame_; }

 private:
  void ThrowIfEnding();
  // Holds the show's clock while fn waits for the page.
  template <typename Fn>
  void HoldClock(Fn fn);
  // Renders the music the page's sound output will want before the next wake.
  void FillAudio();

  Setup setup_;
  double start_ms_ = 0;
  Ticks time_of_day_at_start_ = 0;
  Ticks virtual_now_ = 0;
  size_t next_key_ = 0;
  std::deque<uint8_t> keys_;
  bool end_requested_ = false;
  std::string end_message_;
  bool paused_ = false;
  WebMusic* music_ = nullptr;
  bool stopped_on_frame_ = false;
  uint64_t last_frame_ = 0;
  std::vector<uint8_t> text_screen_;  // the last text-mode picture, for taps

  std::optional<VideoMode> mode_;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> rgba_;  // the canvas's picture, bytes R, G, B, A
  TextBlinkWatch blink_;
};

}  // namespace kobrix
