// The capture host: a headless run on the virtual clock (the same keys, clock
// and frame dumps as --headless) whose frames and music go into a video file.
// At a variable rate a frame is written whenever what the monitor shows
// changes, at its own tick; at a constant rate each output instant gets the
// frame the monitor showed then.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/host.h"
#include "host/capture/encoder.h"
#include "host/capture/music.h"
#include "host/capture/serial_worker.h"
#include "host/cli/values.h"
#include "host/picture/scaler.h"
#include "host/picture/text_screen.h"
#include "host/run/virtual_host.h"

namespace kobrix {

class CaptureHost final : public Host {
 public:
  CaptureHost(HeadlessHost& clock, CaptureEncoder& encoder, CaptureMusic& music, const CaptureFormat& format,
              ScaleFilter filter);

  // A playlist's next entry, a run of its own on its own clock, whose time 0
  // is at offset in the video (where the entry before ended).
  void BeginEntry(HeadlessHost& clock, Ticks offset) {
    clock_ = &clock;
    offset_ = offset;
  }
  // The file's chapters, in place of one for each part of the show.
  void UseChapters(std::vector<Chapter> chapters) { chapters_ = std::move(chapters); }
  // Writes what is left up to the end of the run (in the video's time) and completes the file.
  bool Finish(Ticks end);
  // A progress line on stderr a few times a second, with the share done and
  // the time left of a run that ends at tick length, and the report's scene
  // when one is given; off by default.
  void ShowProgress(Ticks length, const int* report_scene = nullptr) {
    progress_ = true;
    length_ = length;
    report_scene_ = report_scene;
  }
  // Ends the progress line: naming the file written when it is complete
  // (written, as messages name it), with the run's figures otherwise.
  void EndProgress(const std::string& written);

  Ticks Now() override { return clock_->Now(); }
  // Ends the run (exit 2) once the file cannot be written; the headless
  // host's clock ends it on SIGINT, SIGTERM and SIGHUP.
  void SleepUntil(Ticks t) override;
  void Present(const FrameView& frame) override;
  bool WantsFrames() const override { return true; }
  std::optional<uint8_t> TakeArrivedKey() override { return clock_->TakeArrivedKey(); }
  Ticks NextKeyTime() override { return clock_->NextKeyTime(); }
  Ticks TimeOfDay() override { return clock_->TimeOfDay(); }
  bool VesaAvailable() const override { return clock_->VesaAvailable(); }
  Ticks HoldWhenKeysRunDry() const override { return clock_->HoldWhenKeysRunDry(); }
  // Parts become chapters, captions cues of the subtitle stream.
  void OnShowEvent(const ShowEvent& event, Ticks at) override;
  // The credit screen stays a moment, as in the window, so its chapter shows it.
  static constexpr Ticks kLastScreenHold = 3 * kTicksPerSecond;
  Ticks LastScreenHold() const override { return kLastScreenHold; }

 private:
  // What the monitor shows, as far as a frame's pixels depend on it.
  struct Shown {
    VideoMode mode = VideoMode::Text3;
    std::vector<uint8_t> picture;
    std::array<uint8_t, 768> colours{};
    int cursor_col = 0, cursor_row = 0;
    TextBlink blink;
  };
  static bool Same(const Shown& s, const FrameView& f, TextBlink blink);
  // Writes the picture shown now for every output instant before tick t (constant rate).
  void PostInstantsBefore(Ticks t);
  // On the video thread: draws a picture into out_ (only the part that
  // changed when its size stayed), then writes count frames from first_pts on.
  void Encode(const Shown* picture, int64_t first_pts, int64_t count);
  void Report(Ticks now, bool last, const std::string& written = {});
  // The share of the show done before the progress line estimates the time left.
  static constexpr double kShareBeforeEstimate = 0.1;

  HeadlessHost* clock_;
  Ticks offset_ = 0;
  std::optional<std::vector<Chapter>> chapters_;
  CaptureEncoder& encoder_;
  CaptureMusic& music_;
  CaptureFormat format_;
  ScaleFilter filter_;
  ShowText text_;
  std::shared_ptr<const Shown> shown_;  // null before the first frame
  int64_t next_instant_ = 0;            // constant rate: the number of the next output frame
  bool progress_ = false;
  Ticks length_ = 0;
  const int* report_scene_ = nullptr;
  std::chrono::steady_clock::time_point started_, reported_;

  // Owned by the video thread.
  Scaler scaler_;
  std::vector<uint32_t> native_, drawn_;  // the picture at its own size: now, and when last scaled
  int native_w_ = 0, native_h_ = 0;
  std::vector<uint32_t> out_;  // the output frame
  // The rows of out_ changed since it was last written, [fresh_from_, fresh_to_); none when equal.
  int fresh_from_ = 0, fresh_to_ = 0;

  SerialWorker video_;  // last: its thread uses the members above
};

}  // namespace kobrix
