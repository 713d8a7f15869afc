// The display model: video mode, colour table, the 320x200 Screen and its
// OffscreenBuffer, the 640x480 video memory behind its 64 KB window, the
// retrace clock and the keyboard queue, with the operations the show uses.
// Drawing is plain byte stores into Screen(), Offscreen() or the window; each
// way in marks the frame, so a retrace with nothing marked costs nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "display/host.h"
#include "display/text_console.h"
#include "display/timebase.h"

namespace kobrix {

class Trace;

using Palette = std::array<uint8_t, 768>;

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
inline constexpr int kVesaWidth = 640;
inline constexpr int kVesaHeight = 480;
inline constexpr int kVesaVisibleBytes = kVesaWidth * kVesaHeight;
inline constexpr int kWindowBytes = 65536;
inline constexpr int kVideoWindows = 6;  // windows 0..5 accept writes
inline constexpr int kVideoMemoryBytes = kVideoWindows * kWindowBytes;
inline constexpr size_t kKeyQueueCapacity = 15;  // the BIOS buffer; further keys are lost

enum class Picture { Screen, Offscreen };

struct TimeOfDayReading {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

class Display {
 public:
  explicit Display(Host& host, Trace* trace = nullptr);

  // The ten operations.
  void SetVideoMode(uint8_t mode);  // 3 or 13h
  void SetVesaMode();               // throws ProgramExit{0} when not confirmed
  void SetVesaWindow(uint8_t n);
  void UploadPalette(const Palette& p);
  void SetColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
  void WaitRetrace();
  void WaitRetraces(uint16_t n);
  uint8_t PollKey();
  void AllocateOffscreenBuffer();  // throws ProgramExit{203} when it fails
  void CopyPicture(Picture source, Picture destination);

  // The text console's blocking key read, without echo.
  uint8_t ReadKey();
  // A plain pause, as the music player's 50 ms.
  void Pause(Ticks duration);
  TimeOfDayReading GetTime();
  // For a poll loop that only a key can end: when the queue is empty and the
  // host says no key will ever come, ends the run with code 2.
  void RequireKeyPossible(const char* where);
  // Keeps showing frames until a key arrives or `longest` has passed; keys
  // already queued do not end it.
  void HoldScreen(Ticks longest);
  // The show draws nothing before `until` (Host::kForever: ever) unless a
  // key reaches it: tells the host, whose clock may sleep through the frames
  // (not with a key queued, which may end the wait at once).
  void HoldsStillUntil(Ticks until);

  // The show's events: each goes to the trace and the host at the next frame
  // shown, the first that shows what it names. FlushEvents hands on the ones
  // left at the end of a run, at the time it ends.
  void Announce(ShowEvent event);
  void FlushEvents();

  // Picture memory. Screen() is the 320x200 picture (video memory from 0).
  // Handing out a writable pointer marks the frame: a pointer serves the
  // drawing up to the next retrace, so a drawing loop asks again after each
  // wait (the mark check below catches one that does not). The text console
  // marks its own writes, so a reference to it may be kept.
  uint8_t* Screen() {
    ++picture_marks_;
    return vram_.data();
  }
  const uint8_t* Screen() const { return vram_.data(); }
  uint8_t* Offscreen() { return offscreen_.get(); }  // not shown: no mark
  // Byte a of the current 64 KB window; writes beyond the six windows of
  // memory are dropped, as on an adapter with less memory.
  void WriteWindow(uint16_t a, uint8_t v) {
    ++picture_marks_;
    const size_t p = window_base_ + a;
    if (p < vram_.size()) vram_[p] = v;
  }
  // Bytes a to a + n - 1 of the window, as n calls of WriteWindow (a + n at
  // most 65536): a run of a picture at once.
  void FillWindow(uint16_t a, size_t n, uint8_t v) {
    ++picture_marks_;
    const size_t p = window_base_ + a;
    if (p < vram_.size()) std::memset(vram_.data() + p, v, std::min(n, vram_.size() - p));
  }
  uint8_t ReadWindow(uint16_t a) const {
    const size_t p = window_base_ + a;
    return p < vram_.size() ? vram_[p] : 0;
  }
  std::span<uint8_t> VideoMemory() {
    ++picture_marks_;
    return vram_;
  }

  VideoMode mode() const { return mode_; }
  uint8_t window() const { return window_; }
  const Palette& colours() const { return colours_; }
  TextConsole& text() {
    ++picture_marks_;  // its cells may be written directly
    return text_;
  }
  const TextConsole& text() const { return text_; }
  size_t queued_keys() const { return keys_.size(); }
  Host& host() { return host_; }
  Trace* trace() { return trace_; }
  Ticks Now() { return host_.Now(); }
  uint64_t frames_shown() const { return frame_number_; }
  Ticks period() const { return period_; }

  // Compares every unmarked frame with the last one shown and throws
  // std::logic_error when its content changed all the same: a write that
  // bypassed the marks would otherwise never reach the host or the trace.
  // On by default in builds with assertions.
  void set_check_marks(bool check) { check_marks_ = check; }

  // Test hook: the allocation of the OffscreenBuffer fails.
  void set_fail_allocation(bool fail) { fail_allocation_ = fail; }

  // Moves time to t (never backwards), showing a frame at each retrace start
  // on the way and taking in keys that arrive.
  void AdvanceTo(Ticks t);

 private:
  void StartMode(VideoMode mode);
  void DeliverEvents(Ticks at);
  void CollectKeys();
  void ShowFrame(Ticks at);
  void CheckUnmarked(std::span<const uint8_t> picture, bool picture_marked, bool colours_marked) const;
  Ticks EndOfRetraceWait(Ticks now) const;
  Ticks NextRetraceStart() const { return grid_start_ + (retraces_shown_ + 1) * period_; }
  uint8_t TakeKey();

  Host& host_;
  Trace* trace_;
  VideoMode mode_ = VideoMode::Text3;
  Palette colours_{};
  std::vector<uint8_t> vram_;
  std::unique_ptr<uint8_t[]> offscreen_;
  uint8_t window_ = 0;
  size_t window_base_ = 0;
  TextConsole text_;
  std::deque<uint8_t> keys_;
  std::vector<ShowEvent> events_;
  bool fail_allocation_ = false;

  // Retrace grid of the current mode: retrace k >= 1 starts at
  // grid_start_ + k * period_ and lasts kRetraceLength.
  Ticks grid_start_ = 0;
  Ticks period_ = kPeriodText;
  int64_t retraces_shown_ = 0;
  uint64_t frame_number_ = 0;

  // A copy of what the last frame showed: a frame whose picture or colours
  // were marked since is compared with it to tell the host and the trace what
  // changed; an unmarked one is known unchanged.
  std::vector<uint8_t> last_picture_;
  // Not the last frame's picture (frames told apart by their CRCs since): the
  // next comparison by content takes the picture as new.
  bool last_picture_stale_ = false;
  size_t crc_picture_size_ = 0;  // the picture's size when it was last told by its CRC
  Palette last_colours_{};
  bool first_frame_of_mode_ = true;
  uint64_t picture_marks_ = 0;  // with text_.changes: the picture's writes
  uint64_t colour_marks_ = 0;
  uint64_t compared_picture_mark_ = 0;
  uint64_t compared_colour_mark_ = 0;
#ifdef NDEBUG
  bool check_marks_ = false;
#else
  bool check_marks_ = true;
#endif
  uint32_t picture_crc_ = 0;
  bool crcs_behind_ = false;  // the CRCs are not those of the last frame compared
  uint32_t colours_crc_ = 0;
};

// The colour table after a mode set: the VGA BIOS defaults of that mode.
const Palette& DefaultColours(VideoMode mode);

}  // namespace kobrix
