// Command-line options of the port. None of them changes what the show does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/timebase.h"

namespace kobrix {

struct ScriptedKey {
  Ticks time = 0;
  uint8_t code = 0;
};

// Comma-separated items KEY or KEY@SECONDS. Returns false with a message that
// names the bad item.
bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>& keys, std::string& error);
// HH:MM:SS or HH:MM:SS.cc as ticks since midnight.
bool ParseClock(const std::string& text, Ticks& ticks, std::string& error);

struct FrameSelection {
  bool all = false;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;  // inclusive
  bool empty() const { return !all && ranges.empty(); }
  bool Contains(uint64_t n) const;
};
// "all", or numbers and ranges A-B separated by commas.
bool ParseFrameSelection(const std::string& text, FrameSelection& selection, std::string& error);

enum class ScaleFilter { Sharp, Nearest };
// How the window's picture reaches the screen: an SDL renderer (gpu), the
// Scaler straight into the window's surface (cpu), or auto: gpu unless the
// accelerated renderer turns out to be a software one.
enum class RendererChoice { Auto, Gpu, Cpu };

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::vector<ScriptedKey> keys;
  Ticks clock = 0;
  bool clock_given = false;  // the window reads the machine's clock otherwise
  std::filesystem::path trace_file;
  std::filesystem::path dump_dir;
  FrameSelection dump_frames;
  std::filesystem::path data_dir = ".";
  bool data_given = false;
  bool no_vesa = false;  // act as an adapter without VESA 101h
  // The window.
  int window_width = 0;  // 0: a size that fits the desktop
  int window_height = 0;
  bool fullscreen = false;
  ScaleFilter scale = ScaleFilter::Sharp;
  RendererChoice renderer = RendererChoice::Auto;
  std::optional<Ticks> start_at;  // the show re-run to this time before it is shown
  std::filesystem::path screenshot_dir = ".";
  int screenshot_scale = 0;  // N: a 4:3 copy of 320N x 240N as well; 0: none
  int volume = 100;          // percent
  // Sound.
  std::string interpolation = "linear";
  std::filesystem::path audio_file;  // headless: the music as a WAV file
  int audio_rate = 44100;
  // A capture: a headless run written as a video file.
  std::filesystem::path capture_file;
  int crf = 18;
  int fps_num = 0;  // 0: every frame at its own time
  int fps_den = 1;
  int capture_width = 1440;
  int capture_height = 1080;
  // Whether an option above was given, to tell them apart from their defaults.
  bool crf_given = false, fps_given = false, capture_size_given = false;
};

// A frame rate: a whole number, a decimal (59.94) or a fraction (30000/1001),
// above 0 and at most 1000; returns it as num/den in lowest terms.
bool ParseFrameRate(const std::string& text, int& num, int& den);

// Parses argv (GNU style: --name VALUE, --name=VALUE, unique prefixes); on
// failure returns nullopt and a one-line message naming the bad item.
std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string& error);
const char* UsageText();

// Where the data files are when --data is not given: the current directory
// if it holds any of them, else $XDG_DATA_HOME/kobrix (~/.local/share/kobrix)
// if that does, else the current directory (whose errors then say what is missing).
std::filesystem::path DefaultDataDir();
// $XDG_DATA_HOME/kobrix, or ~/.local/share/kobrix; empty without either variable.
std::filesystem::path UserDataDir();

}  // namespace kobrix
