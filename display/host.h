// The small platform interface under the display model: time, sleeping to a
// deadline, showing a frame, and keys. The show never sees what implements it
// (a window, or the virtual clock of a headless run).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "display/show_events.h"
#include "display/timebase.h"

namespace kobrix {

enum class VideoMode : uint8_t { Text3, Vga13h, Vesa101h };

// "3", "13h", "101h": the names the trace and the messages use.
const char* VideoModeName(VideoMode mode);

// One refresh of the display: the picture memory and colour table as they are
// at a retrace start.
struct FrameView {
  uint64_t number = 0;  // counted from 0 over the whole run
  Ticks time = 0;
  VideoMode mode = VideoMode::Text3;
  // 4000 character/attribute bytes in mode 3, 64000 pixels in 13h, the 307200
  // visible bytes in 101h.
  std::span<const uint8_t> picture;
  std::span<const uint8_t> colours;  // 768 bytes, 6-bit components
  int cursor_col = 0;                     // text mode only, 0-based
  int cursor_row = 0;
  // Against the frame shown before (always true for the first frame of a mode).
  bool picture_changed = true;
  bool colours_changed = true;
};

// Ends the run from anywhere below the program's entry point.
struct ProgramExit {
  int code = 0;
  std::string stdout_text;  // e.g. the run-time error report, with its line end
  std::string stderr_text;  // one line for the user of a modern terminal
};

class Host {
 public:
  virtual ~Host() = default;

  virtual Ticks Now() = 0;
  // Returns once Now() >= t. May throw ProgramExit (window closed, signal).
  virtual void SleepUntil(Ticks t) = 0;
  // Called at every retrace start. Must return quickly.
  virtual void Present(const FrameView& frame) = 0;
  // Said at the start of a wait in which the show only counts retraces: the
  // frames at the retrace starts after `after`, up to and including `until`,
  // repeat the one at `after`, unless a key reaches the show before then
  // (kForever: until a key does). A host on a real clock may sleep through
  // them and catch up on their waits when it wakes; the waits still return
  // in order and the frames still come, each at its time on the show's clock.
  static constexpr Ticks kForever = INT64_MAX;
  virtual void HoldsStill(Ticks /*after*/, Ticks /*until*/) {}
  // Whether Present wants the frames at all; a headless run without trace or
  // dumps skips building them.
  virtual bool WantsFrames() const { return true; }
  // An event of the show (a part begins, a caption box comes or goes), at the
  // time of the first frame that shows it; before that frame's Present.
  virtual void OnShowEvent(const ShowEvent& /*event*/, Ticks /*at*/) {}
  // Takes the oldest key that has arrived by Now(), if any.
  virtual std::optional<uint8_t> TakeArrivedKey() = 0;

  // When the next key will arrive, if the host knows: kNoMoreKeys when none
  // ever will, kKeyTimeUnknown for a live keyboard.
  static constexpr Ticks kNoMoreKeys = INT64_MAX;
  static constexpr Ticks kKeyTimeUnknown = -1;
  virtual Ticks NextKeyTime() = 0;

  // Local time of day as ticks since midnight.
  virtual Ticks TimeOfDay() = 0;

  // How long the last screen stays up after the show ended, unless a key
  // comes first: a window keeps it readable a moment, a headless run ends.
  virtual Ticks LastScreenHold() const { return 0; }

  // When a key script runs dry where the show waits for a key: how long to
  // hold that picture before the run ends with code 0 (a recording that has
  // all there is to see), or kNoHold to end at once with code 2.
  static constexpr Ticks kNoHold = -1;
  virtual Ticks HoldWhenKeysRunDry() const { return kNoHold; }

  // Whether SetVesaMode is confirmed (a test can make it refuse).
  virtual bool VesaAvailable() const { return true; }
};

}  // namespace kobrix
