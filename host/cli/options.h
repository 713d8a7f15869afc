// Command-line options of the port. None of them changes what the show does.
// They are grouped by who reads them: what every run reads, the window's, the
// headless run's outputs and the capture's; each host takes its group and the
// common one.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/cli/capture_formats.h"
#include "host/cli/menu_answers.h"
#include "host/cli/settings.h"
#include "host/cli/values.h"

namespace kobrix {

// The kinds of run, as bits: an option names those where it acts, and every
// other kind refuses it.
enum RunKind : unsigned {
  kWindowRun = 1,
  kHeadlessRun = 2,
  kCaptureRun = 4,  // kobrix --capture, run by kobrix-capture
  kPageRun = 8,     // the web page's program
};
inline constexpr unsigned kNativeRuns = kWindowRun | kHeadlessRun | kCaptureRun;
inline constexpr unsigned kEveryRun = kNativeRuns | kPageRun;
// "a run in the window", "a headless run", "a capture", "the web page".
const char* RunKindName(RunKind kind);

// What every kind of run reads (the page only the keys, the clock, the data,
// --no-vesa and the interpolation; a headless run does not scale).
struct RunOptions {
  std::vector<ScriptedKey> keys;
  Ticks clock = 0;
  bool clock_given = false;  // the window reads the machine's clock otherwise
  std::filesystem::path trace_file;
  std::filesystem::path data_dir = ".";
  bool data_given = false;
  bool no_vesa = false;  // act as an adapter without VESA 101h
  // Data sets to play one after the other (host/run/playlist.h), in place of data_dir.
  std::filesystem::path playlist;
  // The sound and the picture, where the run plays or scales them.
  std::string interpolation = "linear";
  int volume = 100;  // percent
  // --loudness: the sound brought to this many LUFS by one gain (a capture's,
  // an archive's copy to upload, --audio); none: as it is.
  std::optional<double> loudness;
  ScaleFilter scale = ScaleFilter::Sharp;
  bool operator==(const RunOptions&) const = default;
};

// The window's.
struct WindowOptions {
  int window_width = 0;  // 0: a size that fits the desktop
  int window_height = 0;
  bool fullscreen = false;
  RendererChoice renderer = RendererChoice::Auto;
  std::filesystem::path screenshot_dir = ".";
  bool screenshot_dir_given = false;  // else the current directory, or the user's pictures folder
  int screenshot_scale = 0;  // N: a 4:3 copy of 320N x 240N as well; 0: none
  // The show again and again, each round a fresh run, until Ctrl+Q.
  bool loop = false;
  bool no_config = false;  // the settings file is not read
  bool operator==(const WindowOptions&) const = default;
};

// What acts in a live run, one on a real clock that a viewer can pause and
// jump in: the window's and the page's.
struct LiveOptions {
  std::optional<StartPoint> start_at;  // the show re-run to there before it is shown
  bool operator==(const LiveOptions&) const = default;
};

// A headless run's outputs; a capture, a headless run written as a video
// file, takes them too and dumps frames (its sound goes into the video).
struct HeadlessOptions {
  std::filesystem::path dump_dir;
  FrameSelection dump_frames;
  std::filesystem::path audio_file;  // the music as a WAV file
  int audio_rate = 44100;
  std::filesystem::path subtitles_file;  // the captions as .srt or .vtt
  std::filesystem::path chapters_file;   // the parts' start times and titles
  // How long the last picture stays when the key script runs dry where the
  // show waits for a key (the VESA path's last text); the run ends there with
  // code 0. Not given: a headless run ends at once with 2, a capture holds
  // kCaptureHold.
  std::optional<Ticks> hold;
  bool operator==(const HeadlessOptions&) const = default;
};

// A capture's --hold when none is given: a recording that has all there is to
// see ends on its last picture.
inline constexpr Ticks kCaptureHold = 5 * kTicksPerSecond;

// The capture's.
struct CaptureOptions {
  std::filesystem::path capture_file;
  // --archive: the whole record of one run in a new or empty directory
  // (host/capture/archive.h); the capture's files are named there.
  std::filesystem::path archive_dir;
  int crf = kDefaultCaptureCrf;
  int fps_num = 0;  // 0: every frame at its own time
  int fps_den = 1;
  int capture_width = kDefaultCaptureWidth;
  int capture_height = kDefaultCaptureHeight;
  // Whether an option above was given, to tell them apart from their defaults.
  bool crf_given = false, fps_given = false, capture_size_given = false;
  bool operator==(const CaptureOptions&) const = default;
};

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  RunKind kind = kWindowRun;  // from --capture and --headless, or the page
  // --speed, --video and --mood as given; ParseOptions types them into run.keys.
  MenuAnswers answers;
  RunOptions run;
  LiveOptions live;
  WindowOptions window;
  HeadlessOptions outputs;
  CaptureOptions capture;
  bool operator==(const Options&) const = default;
};

// Where --help, the manual page and the README list an option.
enum class OptionGroup { Run, Live, Window, Headless, Capture };

// One entry per option: adding an option is one entry in the table (and its
// field in the group of whoever reads it).
struct OptionSpec {
  const char* name;
  char letter;        // 0: long form only
  const char* value;  // what --help calls its value; nullptr: it takes none
  OptionGroup group;
  unsigned acts_in;  // RunKind bits: every other kind of run refuses it
  const char* help;  // one sentence, wrapped where it is shown
  const char* example;  // a value that is accepted and is not the default (nullptr without a value)
  bool (*apply)(Options& o, const std::string& value, std::string& error);
};
std::span<const OptionSpec> OptionTable();

// Parses argv (GNU style: --name VALUE, --name=VALUE, unique prefixes); on
// failure returns nullopt and a one-line message naming the bad item. The
// web page's program passes kPageRun; kobrix's kind of run follows from
// --capture and --headless. With settings, each of them acts as the option
// of its name would, unless the command line gives that option (or one
// that answers the same question): a setting that is no option, or one the
// kind of run does not use, is refused as on the command line, named with
// the file and its line.
std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string& error, bool page = false,
                                    const Settings* settings = nullptr);

// What the page's program is handed of its parsed options: the groups its
// host and music take, with every field the page does not act on at its
// default, so that the page cannot read one it does not honour.
Options PageOptions(const Options& parsed);

}  // namespace kobrix
