// The grammars of the options' values: key scripts, seconds, the clock, frame
// lists, frame rates and sizes. Each parser returns false (with a message
// where it gives one) and leaves no half-parsed value behind that is used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/timebase.h"

namespace kobrix {

// A value the user gave, for a message of one line: in single quotes, control
// characters escaped (\n, \t, \xNN) and cut after about 60 bytes with "...".
std::string QuotedValue(std::string_view value);
// A file name's extension in lower case (".mp4", ".srt"), "" for none.
std::string LowerExtension(const std::filesystem::path& file);

struct ScriptedKey {
  Ticks time = 0;
  uint8_t code = 0;
  bool operator==(const ScriptedKey&) const = default;
};

// Comma-separated items KEY or KEY@SECONDS. Returns false with a message that
// names the bad item.
bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>& keys, std::string& error);

// Key times: plain decimal seconds up to an hour (the show takes about seven
// minutes), so a typo cannot make a headless run write outputs for days.
constexpr int64_t kLatestKeySecond = 3600;
// Plain decimal seconds, 0 to kLatestKeySecond, exact to the tick.
bool ParseSeconds(const std::string& text, Ticks& ticks);

// HH:MM:SS or HH:MM:SS.cc as ticks since midnight.
bool ParseClock(const std::string& text, Ticks& ticks, std::string& error);

// Where a run starts (the window, the page): a time of the show, or the first frame of a
// scene or of the closing.
struct StartPoint {
  enum class Kind { Time, Scene, Closing };
  Kind kind = Kind::Time;
  Ticks time = 0;
  int scene = 0;  // 1..
  bool operator==(const StartPoint&) const = default;
};

// SECONDS, scene:N or closing; false with a message naming text.
bool ParseStartPoint(const std::string& text, StartPoint& start, std::string& error);

struct FrameSelection {
  bool all = false;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;  // inclusive
  bool empty() const { return !all && ranges.empty(); }
  bool Contains(uint64_t n) const;
  bool operator==(const FrameSelection&) const = default;
};
// "all", or numbers and ranges A-B separated by commas.
bool ParseFrameSelection(const std::string& text, FrameSelection& selection, std::string& error);

// A frame rate: a whole number, a decimal (59.94) or a fraction (30000/1001),
// from 1 to 1000 frames a second (below one, a frame of the show's waits would
// last minutes in the file); returns it as num/den in lowest terms.
bool ParseFrameRate(const std::string& text, int& num, int& den);

// Decimal digits only, no sign or space.
bool ParseUnsigned(std::string_view text, uint64_t& value);

// WxH with each side within [min_w, max_w] and [min_h, max_h]; `even` asks
// for even sides (what the video encoders take).
bool ParseSize(std::string_view text, int min_w, int min_h, int max_w, int max_h, bool even, int& w, int& h);

enum class ScaleFilter { Sharp, Nearest };
// How the window's picture reaches the screen: an SDL renderer (gpu), the
// Scaler straight into the window's surface (cpu), or auto: gpu unless the
// accelerated renderer turns out to be a software one.
enum class RendererChoice { Auto, Gpu, Cpu };

}  // namespace kobrix
