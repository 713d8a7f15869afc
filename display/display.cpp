/*
 * Runs the show's display against a host clock: video modes, colour table, key queue, waits and
 * the frames shown at each retrace. Retraces lie on a grid of period_ steps from grid_start_,
 * which StartMode restarts. The waits all go through AdvanceTo, which stops at every retrace due
 * on the way, collects keys and calls ShowFrame. Writers raise the picture or colour marks, and
 * ShowFrame compares contents where a mark has moved, then hands the frame to the trace and the
 * host. Endings such as a key script running dry leave as a thrown ProgramExit.
 */
#include "display/display.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "display/crc.h"
#include "display/trace.h"

namespace kobrix {
namespace {

// "frame N MODE PPPPPPPP CCCCCCCC", the CRCs in eight lower-case hex digits.
using FrameLineBuffer = std::array<char, 64>;
// The view returned points into the caller's buffer, so that must outlive it. The longest line
// fits the 64 bytes: 6 for "frame ", up to 20 digits, a space, 4 for "101h", and twice a space
// with 8 digits make 49.
std::string_view FrameLine(FrameLineBuffer& line, uint64_t number, VideoMode mode, uint32_t picture_crc,
                           uint32_t colours_crc) {
  char* p = line.data();
  std::memcpy(p, "frame ", 6);
  p = std::to_chars(p + 6, line.data() + line.size(), number).ptr;
  *p++ = ' ';
  const std::string_view name = VideoModeName(mode);
  p = std::copy(name.begin(), name.end(), p);
  for (const uint32_t crc : {picture_crc, colours_crc}) {
    *p++ = ' ';
    static constexpr char kHex[] = "0123456789abcdef";
    // Starting at the top four bits keeps leading zeros: 0x1A becomes 0000001a.
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = kHex[(crc >> shift) & 15];
  }
  return {line.data(), static_cast<size_t>(p - line.data())};
}

}  // namespace

Display::Display(Host& host, Trace* trace)
    : host_(host), trace_(trace), vram_(kVideoMemoryBytes, 0) {
  colours_ = DefaultColours(VideoMode::Text3);
  text_.Clear();
  grid_start_ = host_.Now();
}

// Restarting the grid puts the mode's first retrace one full period after the switch.
// first_frame_of_mode_ makes the next compared frame count as changed in picture and colours,
// whatever the marks say.
void Display::StartMode(VideoMode mode) {
  mode_ = mode;
  colours_ = DefaultColours(mode);
  ++colour_marks_;
  period_ = mode == VideoMode::Vesa101h ? kPeriodVesa : kPeriodText;
  grid_start_ = host_.Now();
  retraces_shown_ = 0;
  first_frame_of_mode_ = true;
  if (trace_ && trace_->active()) trace_->Event(grid_start_, std::string("mode ") + VideoModeName(mode));
}

void Display::SetVideoMode(uint8_t mode) {
  if (mode == 3) {
    text_.Clear();
    StartMode(VideoMode::Text3);
  } else {
    // Any graphics mode the show asks for is 13h.
    std::fill(vram_.begin(), vram_.begin() + kWindowBytes, uint8_t{0});
    ++picture_marks_;
    StartMode(VideoMode::Vga13h);
  }
}

void Display::SetVesaMode() {
  // Without VESA the program ends here with status 0 and no message, before any display state is
  // touched.
  if (!host_.VesaAvailable()) throw ProgramExit{0, "", ""};
  std::fill(vram_.begin(), vram_.end(), uint8_t{0});
  ++picture_marks_;
  SetVesaWindow(0);
  StartMode(VideoMode::Vesa101h);
}

void Display::SetVesaWindow(uint8_t n) {
  window_ = n;
  window_base_ = static_cast<size_t>(n) * kWindowBytes;
}

void Display::UploadPalette(const Palette& p) {
  // Entries are kept to 6 bits, as in SetColour: 127 is stored as 63.
  for (size_t i = 0; i < p.size(); ++i) colours_[i] = p[i] & 63;
  ++colour_marks_;
}

void Display::SetColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  colours_[3 * index] = red & 63;
  colours_[3 * index + 1] = green & 63;
  colours_[3 * index + 2] = blue & 63;
  ++colour_marks_;
}

// The end of the retrace in progress, or else of the next one. With a period of 1000 and a retrace
// of 100, a wait from 2050 ends at 2100, and one from 2500 at 3100. A wait from exactly 2100 also
// ends at 3100, so back-to-back waits are a whole period apart.
Ticks Display::EndOfRetraceWait(Ticks now) const {
  const Ticks since = now - grid_start_;
  const int64_t k = since / period_;  // the last retrace started at or before now
  if (k >= 1 && since - k * period_ < kRetraceLength) return grid_start_ + k * period_ + kRetraceLength;
  return grid_start_ + (k + 1) * period_ + kRetraceLength;
}

void Display::WaitRetrace() { AdvanceTo(EndOfRetraceWait(host_.Now())); }

void Display::WaitRetraces(uint16_t n) {
  // The waits after the first end a period apart.
  if (n >= 2) HoldsStillUntil(EndOfRetraceWait(host_.Now()) + (n - 1) * period_);
  for (uint16_t i = 0; i < n; ++i) WaitRetrace();
}

// Only announces the quiet span to the host; the caller still has to advance the time itself.
void Display::HoldsStillUntil(Ticks until) {
  // A key already queued may end the wait at once.
  if (keys_.empty()) host_.HoldsStill(NextRetraceStart(), until);
}

void Display::CollectKeys() {
  while (auto key = host_.TakeArrivedKey()) {
    // A key that finds the queue full is taken from the host all the same and dropped.
    if (keys_.size() < kKeyQueueCapacity) keys_.push_back(*key);
  }
}

// The queue must not be empty. The trace gets the time the show takes the key, not the time it
// arrived.
uint8_t Display::TakeKey() {
  const uint8_t code = keys_.front();
  keys_.pop_front();
  if (trace_ && trace_->active()) trace_->Event(host_.Now(), "key " + std::to_string(code));
  return code;
}

uint8_t Display::PollKey() {
  AdvanceTo(host_.Now());
  if (!keys_.empty()) return TakeKey();
  // An empty poll lets the display run on to the end of the next retrace, so
  // a loop of polls keeps the show's time moving and sleeps on a real host.
  WaitRetrace();
  // A key that arrived during this wait stays queued for the next poll.
  return 0;
}

uint8_t Display::ReadKey() {
  AdvanceTo(host_.Now());
  if (keys_.empty()) HoldsStillUntil(Host::kForever);
  while (keys_.empty()) {
    const Ticks next = host_.NextKeyTime();
    if (next == Host::kNoMoreKeys) {
      throw ProgramExit{2, "",
                        "kobrix: the key script has no key left for the menu, which waits for one: give its answers "
                        "with --keys, for example --keys 2,2,1"};
    }
    // Advancing to a time already reached would not move the clock, so a wait for a retrace keeps
    // the loop going forward.
    if (next == Host::kKeyTimeUnknown || next <= host_.Now()) {
      WaitRetrace();
    } else {
      AdvanceTo(next);
    }
  }
  return TakeKey();
}

// Returns if a key is queued or may still come; otherwise it throws, so a wait that could not end
// is not entered.
void Display::RequireKeyPossible(const char* where) {
  CollectKeys();
  if (!keys_.empty() || host_.NextKeyTime() != Host::kNoMoreKeys) return;
  // A key typed at this time or later reaches this wait; earlier ones end earlier waits.
  const Ticks now = host_.Now();
  // Rounded up, so the suggested time is not before now: 12.34 s gives 124 tenths, printed as
  // 12.4.
  const Ticks tenths = (now * 10 + kTicksPerSecond - 1) / kTicksPerSecond;
  char at[32];
  std::snprintf(at, sizeof at, "%lld.%lld", static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
  if (const Ticks hold = host_.HoldWhenKeysRunDry(); hold != Host::kNoHold) {
    HoldsStillUntil(now + hold);
    AdvanceTo(now + hold);
    char held[32];
    std::snprintf(held, sizeof held, "%.1f", static_cast<double>(hold) / kTicksPerSecond);
    throw ProgramExit{0, "",
                      std::string("kobrix: the key script has no key left for ") + where +
                          ", which waits for one: the run ends after holding it " + held + " s (a key such as x@" + at +
                          " at the end of --keys goes on)"};
  }
  throw ProgramExit{2, "",
                    std::string("kobrix: the key script has no key left for ") + where +
                        ", which waits for one: add a key at its time, such as x@" + at + " at the end of --keys"};
}

void Display::HoldScreen(Ticks longest) {
  if (longest <= 0) return;
  const Ticks until = host_.Now() + longest;
  // Drops the keys queued so far, so one collected from here on ends the hold. That key is left in
  // the queue for the next reader.
  keys_.clear();
  HoldsStillUntil(until);
  while (keys_.empty() && host_.Now() < until) {
    AdvanceTo(std::min(until, grid_start_ + (retraces_shown_ + 1) * period_));
  }
}

// Keys do not shorten this wait; AdvanceTo queues them meanwhile.
void Display::Pause(Ticks duration) {
  HoldsStillUntil(host_.Now() + duration);
  AdvanceTo(host_.Now() + duration);
}

TimeOfDayReading Display::GetTime() {
  AdvanceTo(host_.Now());
  const Ticks day = host_.TimeOfDay();
  // For example 4521037 hundredths split into 12 h, 33 min, 30 s and 37 hundredths.
  const int64_t hundredths = day / kTicksPerHundredth;
  TimeOfDayReading r;
  r.hundredths = static_cast<int>(hundredths % 100);
  r.seconds = static_cast<int>(hundredths / 100 % 60);
  r.minutes = static_cast<int>(hundredths / 6000 % 60);
  r.hours = static_cast<int>(hundredths / 360000 % 24);
  return r;
}

void Display::AllocateOffscreenBuffer() {
  // The nothrow form yields null on failure, so the one test below covers both a real and a forced
  // failure. The trailing () zeroes the buffer.
  if (!fail_allocation_) offscreen_.reset(new (std::nothrow) uint8_t[kScreenBytes]());
  if (!offscreen_) throw ProgramExit{203, "Runtime error 203\r\n", "kobrix: no memory for the offscreen buffer"};
}

void Display::CopyPicture(Picture source, Picture destination) {
  const uint8_t* from = source == Picture::Screen ? vram_.data() : Offscreen();
  uint8_t* to = destination == Picture::Screen ? Screen() : Offscreen();
  // Does nothing when there is no offscreen buffer, or when both sides are the same memory, which
  // memcpy must not be given.
  if (from && to && from != to) std::memcpy(to, from, kScreenBytes);
}

void Display::AdvanceTo(Ticks t) {
  for (;;) {
    const Ticks next_start = grid_start_ + (retraces_shown_ + 1) * period_;
    // A retrace due exactly at t is still shown.
    if (next_start > t) break;
    host_.SleepUntil(next_start);
    CollectKeys();
    ++retraces_shown_;
    ShowFrame(next_start);
  }
  host_.SleepUntil(t);
  // Needed even when no retrace was due, so that keys arriving up to t are seen.
  CollectKeys();
}

// Unmarked implies equal sizes, since ShowFrame counts a new size as marked, so memcmp stays
// within last_picture_. The message subtracts 1 because ShowFrame has already raised the frame
// number.
void Display::CheckUnmarked(std::span<const uint8_t> picture, bool picture_marked, bool colours_marked) const {
  const bool picture_moved =
      !picture_marked && std::memcmp(last_picture_.data(), picture.data(), picture.size()) != 0;
  const bool colours_moved = !colours_marked && last_colours_ != colours_;
  if (picture_moved || colours_moved) {
    throw std::logic_error("frame " + std::to_string(frame_number_ - 1) + ": the " +
                           (picture_moved ? "picture" : "colour table") +
                           " changed without a change mark (a pointer kept past a retrace?)");
  }
}

void Display::Announce(ShowEvent event) { events_.push_back(std::move(event)); }

void Display::FlushEvents() { DeliverEvents(host_.Now()); }

// Events carry the time of delivery, not of their announcement. From ShowFrame they go out first,
// so their trace lines precede the frame's.
void Display::DeliverEvents(Ticks at) {
  for (const ShowEvent& event : events_) {
    if (trace_ && trace_->active()) trace_->Event(at, EventTraceText(event));
    host_.OnShowEvent(event, at);
  }
  events_.clear();
}

void Display::ShowFrame(Ticks at) {
  if (!events_.empty()) DeliverEvents(at);
  const bool tracing = trace_ && trace_->active();
  // With nobody looking, the frame is only counted. The compared marks stay as they were, so
  // changes made meanwhile still show up at the next compared frame.
  if (!tracing && !host_.WantsFrames()) {
    ++frame_number_;
    return;
  }
  std::span<const uint8_t> picture;
  switch (mode_) {
    case VideoMode::Text3: picture = text_.cells; break;
    case VideoMode::Vga13h: picture = std::span<const uint8_t>(vram_.data(), kScreenBytes); break;
    case VideoMode::Vesa101h: picture = std::span<const uint8_t>(vram_.data(), kVesaVisibleBytes); break;
  }
  FrameView f;
  f.number = frame_number_++;
  f.time = at;
  f.mode = mode_;
  // A view of live memory, not a copy: later drawing alters it.
  f.picture = picture;
  f.colours = colours_;
  f.cursor_col = text_.cursor_col;
  f.cursor_row = text_.cursor_row;
  const uint64_t picture_mark = picture_marks_ + text_.changes;
  // A traced run whose host takes no frames (a headless run without dumps)
  // tells a changed picture by its CRC, which the line needs anyway: no copy
  // of the picture and no comparison with one. The lines are the same: an
  // unchanged picture has the CRC it had.
  const bool by_crc = tracing && !check_marks_ && !host_.WantsFrames();
  // With nothing comparable from before, the picture counts as new. This test also guards the
  // memcmp below, which needs a current copy of the same size.
  const bool new_picture = first_frame_of_mode_ || (by_crc ? crc_picture_size_ != picture.size()
                                                            : last_picture_stale_ || last_picture_.size() != picture.size());
  const bool picture_marked = new_picture || picture_mark != compared_picture_mark_;
  const bool colours_marked = first_frame_of_mode_ || colour_marks_ != compared_colour_mark_;
  if (check_marks_) CheckUnmarked(picture, picture_marked, colours_marked);
  if (by_crc) {
    // Behind (after frames compared untraced), the CRC kept is no earlier frame's: a change.
    if (picture_marked || crcs_behind_) {
      const uint32_t crc = Crc32(picture);
      f.picture_changed = new_picture || crcs_behind_ || crc != picture_crc_;
      picture_crc_ = crc;
    } else {
      f.picture_changed = false;
    }
    crc_picture_size_ = picture.size();
    // This path leaves last_picture_ untouched, so the next frame compared by contents must not
    // trust it.
    last_picture_stale_ = true;
  } else {
    // Marked means written, not changed: drawn and undone, or the same picture
    // copied again, is no change.
    f.picture_changed = new_picture || (picture_marked && std::memcmp(last_picture_.data(), picture.data(),
                                                                      picture.size()) != 0);
    if (f.picture_changed) {
      last_picture_.assign(picture.begin(), picture.end());
      last_picture_stale_ = false;
    }
  }
  f.colours_changed = first_frame_of_mode_ || (colours_marked && last_colours_ != colours_);
  compared_picture_mark_ = picture_mark;
  compared_colour_mark_ = colour_marks_;
  // Equal tables need no copy, so last_colours_ matches colours_ after each compared frame.
  if (f.colours_changed) last_colours_ = colours_;
  first_frame_of_mode_ = false;
  // Frames compared while the trace took nothing (the window's replay up to a
  // jump) leave the CRCs behind: the first traced frame computes them afresh.
  crcs_behind_ = crcs_behind_ || (!tracing && (f.picture_changed || f.colours_changed));
  if (tracing) {
    // The by_crc path has already brought picture_crc_ up to date. Otherwise an unchanged frame
    // reuses the stored sums in its line.
    if (!by_crc && (f.picture_changed || crcs_behind_)) picture_crc_ = Crc32(picture);
    if (f.colours_changed || crcs_behind_) colours_crc_ = Crc32(colours_);
    crcs_behind_ = false;
    FrameLineBuffer line;
    trace_->Event(at, FrameLine(line, f.number, mode_, picture_crc_, colours_crc_));
  }
  host_.Present(f);
}

}  // namespace kobrix
