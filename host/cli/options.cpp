/*
 * Turns the command line, and the settings file's lines if there are any, into one checked Options
 * value. kOptionTable drives it: a row carries an option's name, the runs it acts in, its help and
 * the setter that parses its value, and the row's index also gives its getopt_long value and its
 * place in the given flags. ParseOptions reads the words, fixes the kind of run from them, applies
 * the settings, joins the named menu answers into the key script and checks combinations last. The
 * first failure ends the parse with its message in error.
 */
#include "host/cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

#include "display/path_text.h"
#include "host/cli/capture_formats.h"

namespace kobrix {
namespace {

bool ParseWindowSize(const std::string& v, Options& o, std::string& error) {
  if (!ParseSize(v, 64, 40, 16384, 16384, false, o.window.window_width, o.window.window_height)) {
    error = "bad window size " + QuotedValue(v) + " (want WxH, for example 1280x960)";
    return false;
  }
  return true;
}

bool ParseCaptureSize(const std::string& v, Options& o, std::string& error) {
  if (!ParseSize(v, 16, 16, 7680, 4320, true, o.capture.capture_width, o.capture.capture_height)) {
    error = "bad capture size " + QuotedValue(v) + " (want even WxH up to 7680x4320, for example 1440x1080)";
    return false;
  }
  o.capture.capture_size_given = true;
  return true;
}

// A whole number from lo to hi into out, or false with the message.
bool WholeNumber(const std::string& v, uint64_t lo, uint64_t hi, int& out, std::string message, std::string& error) {
  // Parsed wide and checked before it is narrowed, so a large number is refused rather than
  // wrapped; a caller's hi must therefore fit an int. On failure out keeps its old value. The
  // caller builds message in advance, and it reaches error only when the check fails.
  uint64_t n = 0;
  if (!ParseUnsigned(v, n) || n < lo || n > hi) {
    error = std::move(message);
    return false;
  }
  out = static_cast<int>(n);
  return true;
}

// An empty path would fail later or, for --data, quietly mean the current directory.
bool NotEmpty(const char* option, const char* what, const std::string& value, std::string& error) {
  // The setters that call this store the path first; a refusal ends the whole parse, so the empty
  // path they stored goes no further.
  if (!value.empty()) return true;
  error = "option '--" + std::string(option) + "' needs " + what + ", not an empty value";
  return false;
}

// Where kobrix-data make writes the demo set and kobrix looks for it.
#ifdef _WIN32
#define KOBRIX_USER_DATA_DIR "%LOCALAPPDATA%\\kobrix"
#else
#define KOBRIX_USER_DATA_DIR "$XDG_DATA_HOME/kobrix, that is ~/.local/share/kobrix"
#endif

#ifdef _WIN32
#define KOBRIX_SETTINGS_FILE "%APPDATA%\\kobrix\\kobrix.conf"
#else
#define KOBRIX_SETTINGS_FILE "$XDG_CONFIG_HOME/kobrix/kobrix.conf, that is ~/.config/kobrix/kobrix.conf"
#endif

constexpr unsigned kWindowAndCapture = kWindowRun | kCaptureRun;
constexpr unsigned kHeadlessAndCapture = kHeadlessRun | kCaptureRun;
constexpr unsigned kLiveRuns = kWindowRun | kPageRun;

// A row holds name, short letter or 0, the value's name or nullptr for a flag, help group, runs it
// acts in, help text, example value and setter. A setter returns false with its message in the
// last argument. Rows are found by name or by computed index, so a new one needs no number, but
// renaming one means changing the name lists in the checks below.
constexpr OptionSpec kOptionTable[] = {
    // Every run.
    {"keys", 0, "SCRIPT", OptionGroup::Run, kEveryRun,
     "keys typed ahead: comma-separated KEY or KEY@SECONDS; KEY is one character, space, Enter, Esc, Tab, "
     "Backspace, F1-F12, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins or Del; SECONDS is plain decimal, "
     "0 to 3600 (--keys 2,2,1 answers the menu)",
     "2,2,1", [](Options& o, const std::string& v, std::string& e) { return ParseKeyScript(v, o.run.keys, e); }},
    {"speed", 0, "1-3", OptionGroup::Run, kEveryRun,
     "the menu's first answer: 1 slow, 2 normal, 3 fast PC, as typing it when the question comes (with --video and "
     "--mood, --keys need not answer the menu)",
     "2", [](Options& o, const std::string& v, std::string& e) { return ParseMenuAnswer(0, v, o.answers, e); }},
    {"video", 0, "vesa|vga", OptionGroup::Run, kEveryRun,
     "the menu's second answer: vesa, 640x480 in 256 colours, or vga, standard VGA", "vga",
     [](Options& o, const std::string& v, std::string& e) { return ParseMenuAnswer(1, v, o.answers, e); }},
    {"mood", 0, "1-3", OptionGroup::Run, kEveryRun, "the menu's third answer: the mood, 1 to 3", "1",
     [](Options& o, const std::string& v, std::string& e) { return ParseMenuAnswer(2, v, o.answers, e); }},
    {"clock", 0, "HH:MM:SS[.cc]", OptionGroup::Run, kEveryRun,
     "time of day at the start (headless default 00:00:00, in the window the machine's clock)",
     "12:34:56",
     [](Options& o, const std::string& v, std::string& e) {
       // The assignment is also the result: clock_given becomes true just when ParseClock accepted
       // the text, so the flag and the setter's answer cannot disagree.
       return o.run.clock_given = ParseClock(v, o.run.clock, e);
     }},
    {"trace", 0, "FILE", OptionGroup::Run, kNativeRuns,
     "one line per event: modes, frames with checksums, keys, music (see docs/trace.md)", "t.txt",
     [](Options& o, const std::string& v, std::string& e) {
       o.run.trace_file = PathFromText(v);
       return NotEmpty("trace", "a file name", v, e);
     }},
    {"data", 0, "DIR", OptionGroup::Run, kEveryRun,
     "where the data files are (default: the current directory if they are there, else " KOBRIX_USER_DATA_DIR
     "), with REPORT.TXT, the set's own script of the report, when it has one "
     "(docs/authoring.md)",
     "d",
     [](Options& o, const std::string& v, std::string& e) {
       o.run.data_dir = PathFromText(v);
       o.run.data_given = true;
       return NotEmpty("data", "a directory", v, e);
     }},
    {"playlist", 0, "FILE", OptionGroup::Run, kNativeRuns,
     "play the data sets FILE lists, one directory a line with its own answers if it has them (2,2,1 or speed=2 "
     "video=vga mood=1), one after the other: with --loop again from the top; headless, one trace; captured, one "
     "video with a chapter for each (docs/party.md)",
     "list.txt",
     [](Options& o, const std::string& v, std::string& e) {
       o.run.playlist = PathFromText(v);
       return NotEmpty("playlist", "a file name", v, e);
     }},
    {"no-vesa", 0, nullptr, OptionGroup::Run, kEveryRun, "act as an adapter without VESA mode 101h", nullptr,
     [](Options& o, const std::string&, std::string&) { return o.run.no_vesa = true; }},
    {"interpolation", 0, "none|linear|cubic|sinc", OptionGroup::Run, kEveryRun,
     "resampling of the music (default: linear)", "cubic",
     [](Options& o, const std::string& v, std::string& e) {
       if (v != "none" && v != "linear" && v != "cubic" && v != "sinc") {
         e = "bad interpolation " + QuotedValue(v) + " (want none, linear, cubic or sinc)";
         return false;
       }
       o.run.interpolation = v;
       return true;
     }},
    {"volume", 0, "0-100", OptionGroup::Run, kNativeRuns,
     "loudness of the music in percent (default 100): in the window, a capture's sound, or --audio", "50",
     [](Options& o, const std::string& v, std::string& e) {
       return WholeNumber(v, 0, 100, o.run.volume, "bad volume " + QuotedValue(v) + " (want 0 to 100)", e);
     }},
    {"loudness", 0, "LUFS", OptionGroup::Run, kHeadlessAndCapture,
     "bring the sound to this loudness (EBU R128, -60 to -5, for example -14) by one gain for the whole show, its "
     "true peak at most -1 dBTP: a capture's, an archive's upload.mp4 (never its master), or --audio",
     "-14",
     [](Options& o, const std::string& v, std::string& e) {
       char* end = nullptr;
       const double lufs = std::strtod(v.c_str(), &end);
       // strtod takes "inf", "nan" and hex too: only plain decimals pass.
       const bool plain = !v.empty() && v.find_first_not_of("+-.0123456789") == std::string::npos;
       // The end test catches allowed characters in a wrong order: for "1-4" strtod stops after
       // the 1, short of the text's end. "-14" is read to its end and lies in the range.
       if (!plain || end != v.c_str() + v.size() || !(lufs >= -60 && lufs <= -5)) {
         e = "bad loudness " + QuotedValue(v) + " (want LUFS from -60 to -5, for example -14 or -23)";
         return false;
       }
       o.run.loudness = lufs;
       return true;
     }},
    {"scale", 0, "sharp|nearest", OptionGroup::Run, kWindowAndCapture,
     "sharp (default): integer prescale, then smooth; nearest: nearest-neighbour (the window and captures)",
     "nearest",
     [](Options& o, const std::string& v, std::string& e) {
       if (v == "sharp") {
         o.run.scale = ScaleFilter::Sharp;
       } else if (v == "nearest") {
         o.run.scale = ScaleFilter::Nearest;
       } else {
         e = "bad scale " + QuotedValue(v) + " (want sharp or nearest)";
         return false;
       }
       return true;
     }},
    {"help", 'h', nullptr, OptionGroup::Run, kNativeRuns, "print the options and keys", nullptr, [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {"version", 0, nullptr, OptionGroup::Run, kNativeRuns, "print the program's version", nullptr, [](Options& o, const std::string&, std::string&) { return o.version = true; }},
    // The window.
    {"window", 0, "WxH", OptionGroup::Window, kWindowRun, "window size (default: fits the desktop, 4:3)", "800x600",
     [](Options& o, const std::string& v, std::string& e) { return ParseWindowSize(v, o, e); }},
    {"fullscreen", 0, nullptr, OptionGroup::Window, kWindowRun, "start in desktop fullscreen (Alt+Enter toggles)",
     nullptr, [](Options& o, const std::string&, std::string&) { return o.window.fullscreen = true; }},
    {"renderer", 0, "auto|gpu|cpu", OptionGroup::Window, kWindowRun,
     "gpu: scale on the graphics processor; cpu: on the CPU into the window; auto (default): gpu unless it is "
     "only a software rasteriser",
     "cpu",
     [](Options& o, const std::string& v, std::string& e) {
       static constexpr std::pair<const char*, RendererChoice> names[] = {
           {"auto", RendererChoice::Auto}, {"gpu", RendererChoice::Gpu}, {"cpu", RendererChoice::Cpu}};
       for (const auto& [name, choice] : names) {
         if (v == name) {
           o.window.renderer = choice;
           return true;
         }
       }
       e = "bad renderer " + QuotedValue(v) + " (want auto, gpu or cpu)";
       return false;
     }},
    {"loop", 0, nullptr, OptionGroup::Window, kWindowRun,
     "play the show again and again, each round a fresh run, until Ctrl+Q: fullscreen unless --window is given, the "
     "pointer hidden, the screen saver held off while it plays; needs the menu's answers (--keys 2,2,1, or --speed, "
     "--video and --mood)",
     nullptr, [](Options& o, const std::string&, std::string&) { return o.window.loop = true; }},
    {"no-config", 0, nullptr, OptionGroup::Window, kWindowRun,
     "read no settings file (the window reads option = value lines from " KOBRIX_SETTINGS_FILE
     ", the command line winning)",
     nullptr, [](Options& o, const std::string&, std::string&) { return o.window.no_config = true; }},
    {"start-at", 0, "WHERE", OptionGroup::Live, kLiveRuns,
     "begin at SECONDS, scene:N or closing, replayed unseen up to there (needs --keys with the menu's answers; "
     "past the end of the show, its last screen)",
     "scene:2",
     [](Options& o, const std::string& v, std::string& e) {
       // Parsed into a local, so start_at is set just when the text was good; CheckCombinations
       // takes its presence to mean that a start was asked for. The suffix puts the option's name
       // into the parser's message.
       StartPoint p;
       if (!ParseStartPoint(v, p, e)) {
         e += " for --start-at";
         return false;
       }
       o.live.start_at = p;
       return true;
     }},
    {"screenshot-dir", 0, "DIR", OptionGroup::Window, kWindowRun,
     "where Ctrl+F5 writes kobrix-NNNN.png (default: the current directory, or kobrix in the user's pictures "
     "folder where that cannot be written; one that is not there is refused)",
     "shots",
     [](Options& o, const std::string& v, std::string&) {
       o.window.screenshot_dir = PathFromText(v);
       o.window.screenshot_dir_given = true;
       return true;
     }},
    {"screenshot-scale", 0, "N", OptionGroup::Window, kWindowRun,
     "with each screenshot also a 4:3 picture of 320N x 240N", "2",
     [](Options& o, const std::string& v, std::string& e) {
       return WholeNumber(v, 1, 8, o.window.screenshot_scale,
                          "bad screenshot scale " + QuotedValue(v) + " (want 1 to 8: a 4:3 copy of 320N x 240N pixels)",
                          e);
     }},
    // Headless runs.
    {"headless", 0, nullptr, OptionGroup::Headless, kHeadlessRun | kCaptureRun | kPageRun,
     "run on the virtual clock; time passes only where the show waits", nullptr, [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
    {"audio", 0, "FILE.wav", OptionGroup::Headless, kHeadlessRun, "write the music as the show played it", "a.wav",
     [](Options& o, const std::string& v, std::string& e) {
       o.outputs.audio_file = PathFromText(v);
       return NotEmpty("audio", "a file name", v, e);
     }},
    {"audio-rate", 0, "HZ", OptionGroup::Headless, kHeadlessRun, "samples per second of --audio (default 44100)",
     "22050",
     [](Options& o, const std::string& v, std::string& e) {
       return WholeNumber(v, 8000, 192000, o.outputs.audio_rate,
                          "bad audio rate " + QuotedValue(v) + " (want 8000 to 192000 samples per second)", e);
     }},
    {"dump", 0, "DIR", OptionGroup::Headless, kHeadlessAndCapture, "where --dump-frames writes its files", "d",
     [](Options& o, const std::string& v, std::string& e) {
       o.outputs.dump_dir = PathFromText(v);
       return NotEmpty("dump", "a directory", v, e);
     }},
    {"dump-frames", 0, "LIST", OptionGroup::Headless, kHeadlessAndCapture,
     "frame numbers, ranges A-B, or all: indexed PNG pictures of the picture memory; in mode 3 the characters "
     "as .txt and the 4000 bytes of text memory as .cells",
     "0,5-7",
     [](Options& o, const std::string& v, std::string& e) { return ParseFrameSelection(v, o.outputs.dump_frames, e); }},
    {"subtitles", 0, "FILE", OptionGroup::Headless, kHeadlessAndCapture,
     "the captions: FILE.srt SubRip or FILE.vtt WebVTT", "c.srt",
     [](Options& o, const std::string& v, std::string& e) {
       // The extension is compared in lower case, so C.SRT passes. An empty value has no extension
       // and is refused by the same test, which is why NotEmpty is not called here.
       const std::string ext = LowerExtension(v);
       if (ext != ".srt" && ext != ".vtt") {
         e = "--subtitles wants a file ending in .srt (SubRip) or .vtt (WebVTT), not " + QuotedValue(v);
         return false;
       }
       o.outputs.subtitles_file = PathFromText(v);
       return true;
     }},
    {"chapters", 0, "FILE", OptionGroup::Headless, kHeadlessAndCapture,
     "each part's start: HH:MM:SS.mmm title", "c.txt",
     [](Options& o, const std::string& v, std::string& e) {
       o.outputs.chapters_file = PathFromText(v);
       return NotEmpty("chapters", "a file name", v, e);
     }},
    // The capture.
    {"capture", 0, "FILE", OptionGroup::Capture, kCaptureRun, kCaptureHelp.data(), "x.mkv",
     [](Options& o, const std::string& v, std::string& e) {
       if (!ContainerFormatFor(PathFromText(v))) {
         e = "--capture wants a file ending in " + CaptureExtensions() + ", not " + QuotedValue(v);
         return false;
       }
       o.capture.capture_file = PathFromText(v);
       return true;
     }},
    {"archive", 0, "DIR", OptionGroup::Capture, kCaptureRun,
     "write the archive of one run into DIR (new or empty): master.mkv (lossless) and upload.mp4 (60 frames a "
     "second), both at --capture-size (here 2880x2160 unless given), trace.txt, captions.srt, chapters.txt, music.wav, manifest.json and README.txt with "
     "their checksums (docs/archive.md)",
     "arch",
     [](Options& o, const std::string& v, std::string& e) {
       o.capture.archive_dir = PathFromText(v);
       return NotEmpty("archive", "a directory", v, e);
     }},
    {"capture-size", 0, "WxH", OptionGroup::Capture, kCaptureRun,
     "the picture every mode is scaled to (default 1440x1080); --scale picks the filter", "320x240",
     [](Options& o, const std::string& v, std::string& e) { return ParseCaptureSize(v, o, e); }},
    {"fps", 0, "RATE", OptionGroup::Capture, kCaptureRun,
     "constant frame rate (60, 59.94, 30000/1001); default: each frame at its own time, written when it changes",
     "60",
     [](Options& o, const std::string& v, std::string& e) {
       if (!ParseFrameRate(v, o.capture.fps_num, o.capture.fps_den)) {
         e = "bad frame rate " + QuotedValue(v) + " (want 1 to 1000 a second, for example 60, 59.94 or 30000/1001)";
         return false;
       }
       o.capture.fps_given = true;
       return true;
     }},
    {"crf", 0, "N", OptionGroup::Capture, kCaptureRun, "H.264 quality, 1 to 51 (default 18; lower is better)", "20",
     [](Options& o, const std::string& v, std::string& e) {
       // 0 would be lossless, which H.264's High profile (the one players
       // take) cannot code: a lossless capture is an .mkv.
       return o.capture.crf_given = WholeNumber(
                  v, 1, 51, o.capture.crf,
                  "bad crf " + QuotedValue(v) + " (want 1 to 51, lower is better; a lossless capture is an .mkv)", e);
     }},
    {"hold", 0, "SECONDS", OptionGroup::Headless, kHeadlessAndCapture,
     "where the key script runs dry at a wait for a key (the 640x480 path's last text), hold the picture this "
     "long, then end with exit 0 (without it a headless run ends there with exit 2; a capture holds 5 s)",
     "2",
     [](Options& o, const std::string& v, std::string& e) {
       Ticks hold = 0;
       if (!ParseSeconds(v, hold)) {
         e = "bad hold " + QuotedValue(v) + " (want seconds, 0 to " + std::to_string(kLatestKeySecond) + ")";
         return false;
       }
       o.outputs.hold = hold;
       return true;
     }},
};

// 256 lies above any character code, so a table index cannot be mistaken for a short letter such
// as 'h' (104) or for getopt's '?' and ':'. Row 0, keys, becomes 256 and row 1, speed, 257.
constexpr int kLongValueBase = 256;  // getopt_long's value for table entry i is this + i

// "only by headless runs and captures"
std::string KindsNamed(unsigned kinds) {
  static constexpr std::pair<RunKind, const char*> plural[] = {
      {kWindowRun, "runs in the window"}, {kHeadlessRun, "headless runs"}, {kCaptureRun, "captures"},
      {kPageRun, "the web page"}};
  std::vector<const char*> names;
  for (const auto& [kind, name] : plural) {
    if (kinds & kind) names.push_back(name);
  }
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // The joint depends on the place: none before the first name, " and " before the last, ", "
    // between. Two names give "headless runs and captures", three "runs in the window, headless
    // runs and captures".
    out += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// Checks between options, once all are read.
bool CheckCombinations(const Options& o, const std::vector<bool>& given, std::string& error) {
  // An option that has no effect in this kind of run is an error rather than ignored. For
  // --fullscreen with --headless, acts_in is kWindowRun and the kind is kHeadlessRun, so & gives 0
  // and the message says that only runs in the window use it. given includes the rows set from the
  // settings file.
  for (size_t i = 0; i < std::size(kOptionTable); ++i) {
    const OptionSpec& s = kOptionTable[i];
    if (given[i] && !(s.acts_in & o.kind)) {
      error = "option '--" + std::string(s.name) + "' is not used by " + RunKindName(o.kind) + " (only by " +
              KindsNamed(s.acts_in) + ")";
      return false;
    }
  }
  if (!o.outputs.dump_frames.empty() && o.outputs.dump_dir.empty()) {
    error = "--dump-frames needs --dump DIR";
    return false;
  }
  if (!o.outputs.dump_dir.empty() && o.outputs.dump_frames.empty()) {
    error = "--dump needs --dump-frames LIST";
    return false;
  }
  if (o.kind == kHeadlessRun && o.outputs.audio_file.empty()) {
    // Without a WAV file a headless run has no sound to make louder or resample.
    for (const char* name : {"audio-rate", "volume", "loudness"}) {
      // Each name in the list must be a row's name: for one that is not, find_if gives the table's
      // end, and the index would lie one past the last element of given.
      const auto at = std::find_if(std::begin(kOptionTable), std::end(kOptionTable),
                                   [&](const OptionSpec& s) { return std::string_view(s.name) == name; });
      if (given[static_cast<size_t>(at - kOptionTable)]) {
        error = "--" + std::string(name) + " in a headless run needs --audio FILE";
        return false;
      }
    }
  }
  // Null when --capture was not given, as an empty path matches no row; --crf with --archive alone
  // therefore passes.
  const CaptureContainerFormat* container = ContainerFormatFor(o.capture.capture_file);
  if (o.capture.crf_given && container && container->lossless) {
    error = "--crf is for " + CaptureExtensions([](const CaptureContainerFormat& f) { return !f.lossless; }, " and ") +
            " captures; " + container->extension + " is lossless";
    return false;
  }
  if (!o.capture.archive_dir.empty()) {
    // The archive names its own files and writes each at its own rate.
    const char* own = !o.capture.capture_file.empty() ? "capture"
                      : o.capture.fps_given         ? "fps"
                      : !o.run.trace_file.empty()   ? "trace"
                      : !o.outputs.subtitles_file.empty() ? "subtitles"
                      : !o.outputs.chapters_file.empty()  ? "chapters"
                                                          : nullptr;
    // own is the first clash in the chain's order, so a second one shows once the first is gone.
    // Options outside the chain, such as --capture-size and --crf, pass.
    if (own) {
      error = "--" + std::string(own) +
              " is not for --archive, which writes master.mkv at each frame's time, upload.mp4 at 60 frames a "
              "second, trace.txt, captions.srt and chapters.txt itself";
      return false;
    }
  }
  if (!o.run.playlist.empty()) {
    // Each entry is a run of its own, with its own data; these outputs are of one run.
    for (const char* name : {"data", "start-at", "audio", "dump", "subtitles", "chapters", "archive"}) {
      // Looks at given rather than at the values, so an option is refused even if its value equals
      // the default. Settings lines mark given as well: a settings file that sets both playlist
      // and data is stopped here.
      const auto at = std::find_if(std::begin(kOptionTable), std::end(kOptionTable),
                                   [&](const OptionSpec& s) { return std::string_view(s.name) == name; });
      if (given[static_cast<size_t>(at - kOptionTable)]) {
        error = "--" + std::string(name) + " is not for --playlist, whose entries are runs of their own" +
                (std::string_view(name) == "data" ? " with their own data" : "");
        return false;
      }
    }
  }
  // A playlist's entries may have answers of their own: it checks them.
  if (o.window.loop && o.run.playlist.empty() && !AnswersWholeMenu(o.run.keys)) {
    // Answers from --speed, --video and --mood count too, because JoinMenuAnswers has put them
    // into o.run.keys before this check runs.
    error = "--loop needs the menu's answers, for example --keys 2,2,1 or --speed 2 --video vga --mood 1";
    return false;
  }
  if (o.window.loop && o.live.start_at) {
    error = "--start-at is not for --loop: each round is a fresh run from the start";
    return false;
  }
  if (o.live.start_at && o.run.keys.empty()) {
    error =
        "--start-at needs --keys with the menu's answers (or --speed, --video and --mood), for example --keys 2,2,1";
    return false;
  }
  return true;
}

// The option as the user typed it, without a value after '='.
std::string TypedName(const char* arg) {
  std::string s = arg;
  if (const size_t eq = s.find('='); eq != std::string::npos) s.resize(eq);
  return s;
}

// Unknown, or a prefix of more than one name.
std::string UnknownLongOption(const std::string& typed) {
  // getopt_long accepts a prefix that fits one name, so what comes here fits none or several.
  // "--sc" fits scale, screenshot-dir and screenshot-scale and is called ambiguous with the three
  // listed; "--xyz" fits none and is unknown.
  std::string matches;
  int n = 0;
  // More than two characters are needed, as a bare "--" leaves an empty prefix, which starts every
  // name.
  if (typed.size() > 2 && typed.compare(0, 2, "--") == 0) {
    for (const OptionSpec& s : kOptionTable) {
      if (std::string_view(s.name).starts_with(std::string_view(typed).substr(2))) {
        matches += (n++ ? ", --" : "--") + std::string(s.name);
      }
    }
  }
  if (n > 1) return "ambiguous option " + QuotedValue(typed) + " (" + matches + ")";
  return "unknown option " + QuotedValue(typed);
}

// What the command line gives cannot come from the settings file, nor what
// would clash with it: answers to a question it answers, a list's data.
// o and given are the command line's alone.
bool SettingYields(const std::string& name, const Options& o, const std::vector<bool>& given) {
  const auto on_command_line = [&](std::string_view option) {
    for (size_t i = 0; i < std::size(kOptionTable); ++i) {
      if (kOptionTable[i].name == option && given[i]) return true;
    }
    return false;
  };
  if (on_command_line(name)) return true;
  // Decided question by question. With --keys 2,2 on the command line, questions 0 and 1 have an
  // index and 2 has none: speed and video from the file yield, while mood still applies and is
  // typed in after them by JoinMenuAnswers.
  const auto answered = ScriptAnswers(o.run.keys);
  for (int q = 0; q < kMenuQuestions; ++q) {
    if (name == MenuQuestionName(q)) return answered[static_cast<size_t>(q)].has_value();
  }
  // A script in the file is dropped whole when the command line names even one answer, since the
  // two could answer the same question.
  if (name == "keys") return o.answers.any();
  // CheckCombinations would refuse these pairs. Yielding lets a typed --data win over a playlist
  // kept in the file instead of ending in an error.
  if (name == "playlist") return on_command_line("data") || on_command_line("start-at");
  if (name == "data") return on_command_line("playlist");
  if (name == "loop") return on_command_line("start-at");
  return false;
}

bool ApplySettings(const Settings& settings, Options& o, std::vector<bool>& given, std::string& error) {
  // Copies of the command line's part, taken before a line changes o or given. Without them the
  // file's own "speed = 2" would count as typed and make a later "keys" line yield to it.
  const std::vector<bool> typed = given;
  const Options command_line = o;
  // Counts this file's lines apart from given: an option may be both typed and in the file, but
  // not twice in the file.
  std::vector<bool> set(std::size(kOptionTable), false);
  for (const Setting& line : settings.lines) {
    const std::string at = PathText(settings.file) + ":" + std::to_string(line.line) + ": ";
    const auto spec = std::find_if(std::begin(kOptionTable), std::end(kOptionTable),
                                   [&](const OptionSpec& s) { return line.name == s.name; });
    if (spec == std::end(kOptionTable)) {
      error = at + "unknown option " + QuotedValue(line.name);
      return false;
    }
    const size_t index = static_cast<size_t>(spec - kOptionTable);
    // o.kind was worked out from the command line before this loop, so a headless or capture line
    // would come too late to change it, and no-config would be read from the very file it switches
    // off.
    for (const char* command : {"help", "version", "headless", "capture", "no-config"}) {
      if (line.name == command) {
        error = at + "'" + line.name + "' belongs on the command line, not in the settings file";
        return false;
      }
    }
    if (set[index]) {
      error = at + "option '" + line.name + "' set twice";
      return false;
    }
    // Marked before the yielding test below, so a second line is refused even where the command
    // line wins over both.
    set[index] = true;
    if (!(spec->acts_in & o.kind)) {
      error = at + "option '" + line.name + "' is not used by " + RunKindName(o.kind) + " (only by " +
              KindsNamed(spec->acts_in) + ")";
      return false;
    }
    std::string value = line.value;
    // A flag's row names no value. A "no" skips the setter and leaves given unset, so "loop = no"
    // has the effect of leaving the line out; an empty value or one of the "yes" forms goes on to
    // the setter, which ignores the text.
    if (!spec->value) {
      // "loop", "loop = yes" or "loop = no".
      if (value == "no" || value == "false" || value == "off" || value == "0") continue;
      if (!value.empty() && value != "yes" && value != "true" && value != "on" && value != "1") {
        error = at + "option '" + line.name + "' is yes or no, not " + QuotedValue(value);
        return false;
      }
    } else if (value.empty()) {
      // The row's example shows the form, as in 'volume = 50'. A row that takes a value must
      // therefore have an example, as a null pointer cannot be added to the string.
      error = at + "option '" + line.name + "' needs a value ('" + line.name + " = " + spec->example + "')";
      return false;
    }
    // Comes after the checks of name, run and empty value, so a line that yields must still pass
    // those, but its value is not parsed.
    if (SettingYields(line.name, command_line, typed)) continue;
    if (!spec->apply(o, value, error)) {
      error = at + error;
      return false;
    }
    // From here on the option counts as given, so CheckCombinations judges settings and typed
    // options alike.
    given[index] = true;
  }
  return true;
}

}  // namespace

const char* RunKindName(RunKind kind) {
  switch (kind) {
    case kWindowRun:
      return "a run in the window";
    case kHeadlessRun:
      return "a headless run";
    case kCaptureRun:
      return "a capture";
    case kPageRun:
      return "the web page";
  }
  return "this run";
}

std::span<const OptionSpec> OptionTable() { return kOptionTable; }

// Starts from a default Options and copies field by field, so what is not copied falls back to its
// default on the page. An option whose row lets the page use it needs a line here, or its value is
// lost without a message. The named menu answers need none, as ParseOptions has already typed them
// into keys.
Options PageOptions(const Options& parsed) {
  Options o;
  o.headless = parsed.headless;  // the page's virtual clock
  o.kind = kPageRun;
  o.run.keys = parsed.run.keys;
  o.run.clock = parsed.run.clock;
  o.run.clock_given = parsed.run.clock_given;
  o.run.data_dir = parsed.run.data_dir;
  o.run.data_given = parsed.run.data_given;
  o.run.no_vesa = parsed.run.no_vesa;
  o.run.interpolation = parsed.run.interpolation;
  o.live = parsed.live;
  return o;
}

// An empty result means failure, with the message in error. page makes the kind kPageRun whatever
// the words say, and a null settings skips that step. getopt_long keeps its state in global
// variables, so two calls must not overlap.
std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string& error, bool page,
                                    const Settings* settings) {
  std::vector<option> longs;
  std::string shorts = ":";  // ':' first: a missing value is told apart from an unknown option
  for (size_t i = 0; i < std::size(kOptionTable); ++i) {
    const OptionSpec& s = kOptionTable[i];
    // Each long option returns its row's index plus the base, which spec_of turns back into the
    // row. The null flag pointer makes getopt_long return that value instead of storing it.
    longs.push_back(
        {s.name, s.value ? required_argument : no_argument, nullptr, kLongValueBase + static_cast<int>(i)});
    if (s.letter) {
      shorts += s.letter;
      if (s.value) shorts += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  // getopt_long reorders the pointers (never the strings), so it gets a copy.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);

  // Maps a getopt result or optopt back to its row: 257 is row 1, and 'h' is found by its letter.
  // Testing s.letter first matters for 0, which optopt holds after an unknown long option and
  // which is also the letter of rows without one.
  auto spec_of = [&](int value) -> const OptionSpec* {
    if (value >= kLongValueBase && value < kLongValueBase + static_cast<int>(std::size(kOptionTable))) {
      return &kOptionTable[value - kLongValueBase];
    }
    for (const OptionSpec& s : kOptionTable) {
      if (s.letter && s.letter == value) return &s;
    }
    return nullptr;
  };

  Options o;
  // A second value would silently win over the first (and a first trace file never be made).
  std::vector<bool> given(std::size(kOptionTable), false);
  opterr = 0;
  optind = 0;  // glibc: start afresh, so that the parser can run more than once
  for (;;) {
    const int c = getopt_long(argc, args.data(), shorts.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    // When a long option fails below, optind is already past the word at fault, so that word is
    // the one before it.
    const char* typed = args[optind - 1] ? args[optind - 1] : "";
    if (c == ':') {
      // optopt holds the option's value from longs or its letter, so a shortened --vol is reported
      // under its full name, --volume.
      const OptionSpec* s = spec_of(optopt);
      error = "option " + QuotedValue(s ? std::string("--") + s->name : TypedName(typed)) + " needs a value";
      return std::nullopt;
    }
    if (c == '?') {
      // Three cases share '?'. "--loop=1" gives an optopt with a row and a word with '='; "-x"
      // leaves 'x' in optopt, which has no row; an unknown or ambiguous word such as "--sc" leaves
      // 0, and the word itself is looked up.
      const OptionSpec* s = spec_of(optopt);
      if (s && std::string(typed).find('=') != std::string::npos) {
        error = "option '--" + std::string(s->name) + "' takes no value";
      } else if (optopt && !s) {
        error = "unknown option " + QuotedValue("-" + std::string(1, static_cast<char>(optopt)));
      } else {
        error = UnknownLongOption(TypedName(typed));
      }
      return std::nullopt;
    }
    const OptionSpec* s = spec_of(c);
    if (!s) {
      error = "unknown option " + QuotedValue(TypedName(typed));
      return std::nullopt;
    }
    const size_t index = static_cast<size_t>(s - kOptionTable);
    // -h and --help are the same row, so one after the other counts as twice too.
    if (given[index]) {
      error = "option '--" + std::string(s->name) + "' given twice";
      return std::nullopt;
    }
    given[index] = true;
    // optarg is null for a flag, and a string cannot be made from null; the flags' setters ignore
    // the text.
    if (!s->apply(o, optarg ? optarg : "", error)) return std::nullopt;
  }
  // Words that are no options, which getopt_long moves to the end, start at optind; the first of
  // them is named.
  if (optind < argc) {
    error = "unexpected argument " + QuotedValue(args[optind]);
    return std::nullopt;
  }
  // --archive makes a capture without --capture. A capture wins over --headless, so the two
  // together are a capture, and page wins over both.
  const bool capture = !o.capture.capture_file.empty() || !o.capture.archive_dir.empty();
  o.kind = page ? kPageRun : capture ? kCaptureRun : o.headless ? kHeadlessRun : kWindowRun;
  // The order of these steps matters: ApplySettings compares its lines with o.kind,
  // JoinMenuAnswers needs the answers and keys from both sources, and CheckCombinations looks for
  // the menu's answers in the joined script.
  if (settings && !ApplySettings(*settings, o, given, error)) return std::nullopt;
  if (!JoinMenuAnswers(o.run.keys, o.answers, error)) return std::nullopt;
  if (!CheckCombinations(o, given, error)) return std::nullopt;
  return o;
}

}  // namespace kobrix
