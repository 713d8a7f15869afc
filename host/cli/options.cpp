#include "host/cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "display/path_text.h"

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

// An empty path would fail later or, for --data, quietly mean the current directory.
bool NotEmpty(const char* option, const char* what, const std::string& value, std::string& error) {
  if (!value.empty()) return true;
  error = "option '--" + std::string(option) + "' needs " + what + ", not an empty value";
  return false;
}

// One entry per option: its long name, an optional short letter, whether it
// takes a value, and what it does to the options. Adding an option is one
// entry here (and its line in the usage text).
struct OptionSpec {
  const char* name;
  char letter;  // 0: long form only
  bool takes_value;
  bool (*apply)(Options& o, const std::string& value, std::string& error);
};

constexpr OptionSpec kOptionTable[] = {
    {"help", 'h', false, [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {"version", 0, false, [](Options& o, const std::string&, std::string&) { return o.version = true; }},
    {"headless", 0, false, [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
    {"keys", 0, true, [](Options& o, const std::string& v, std::string& e) { return ParseKeyScript(v, o.run.keys, e); }},
    {"clock", 0, true,
     [](Options& o, const std::string& v, std::string& e) { return o.run.clock_given = ParseClock(v, o.run.clock, e); }},
    {"trace", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.run.trace_file = PathFromText(v);
       return NotEmpty("trace", "a file name", v, e);
     }},
    {"dump", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.outputs.dump_dir = PathFromText(v);
       return NotEmpty("dump", "a directory", v, e);
     }},
    {"dump-frames", 0, true,
     [](Options& o, const std::string& v, std::string& e) { return ParseFrameSelection(v, o.outputs.dump_frames, e); }},
    {"data", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.run.data_dir = PathFromText(v);
       o.run.data_given = true;
       return NotEmpty("data", "a directory", v, e);
     }},
    {"no-vesa", 0, false, [](Options& o, const std::string&, std::string&) { return o.run.no_vesa = true; }},
    {"window", 0, true, [](Options& o, const std::string& v, std::string& e) { return ParseWindowSize(v, o, e); }},
    {"fullscreen", 0, false, [](Options& o, const std::string&, std::string&) { return o.window.fullscreen = true; }},
    {"scale", 0, true,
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
    {"renderer", 0, true,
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
    {"interpolation", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       if (v != "none" && v != "linear" && v != "cubic" && v != "sinc") {
         e = "bad interpolation " + QuotedValue(v) + " (want none, linear, cubic or sinc)";
         return false;
       }
       o.run.interpolation = v;
       return true;
     }},
    {"start-at", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       StartPoint p;
       if (!ParseStartPoint(v, p, e)) {
         e += " for --start-at";
         return false;
       }
       o.window.start_at = p;
       return true;
     }},
    {"volume", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       uint64_t n = 0;
       if (!ParseUnsigned(v, n) || n > 100) {
         e = "bad volume " + QuotedValue(v) + " (want 0 to 100)";
         return false;
       }
       o.run.volume = static_cast<int>(n);
       return true;
     }},
    {"screenshot-dir", 0, true,
     [](Options& o, const std::string& v, std::string&) {
       o.window.screenshot_dir = PathFromText(v);
       return true;
     }},
    {"screenshot-scale", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       uint64_t n = 0;
       if (!ParseUnsigned(v, n) || n < 1 || n > 8) {
         e = "bad screenshot scale " + QuotedValue(v) + " (want 1 to 8: a 4:3 copy of 320N x 240N pixels)";
         return false;
       }
       o.window.screenshot_scale = static_cast<int>(n);
       return true;
     }},
    {"audio", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.outputs.audio_file = PathFromText(v);
       return NotEmpty("audio", "a file name", v, e);
     }},
    {"audio-rate", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       uint64_t hz = 0;
       if (!ParseUnsigned(v, hz) || hz < 8000 || hz > 192000) {
         e = "bad audio rate " + QuotedValue(v) + " (want 8000 to 192000 samples per second)";
         return false;
       }
       o.outputs.audio_rate = static_cast<int>(hz);
       return true;
     }},
    {"subtitles", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       const std::string ext = LowerExtension(v);
       if (ext != ".srt" && ext != ".vtt") {
         e = "--subtitles wants a file ending in .srt (SubRip) or .vtt (WebVTT), not " + QuotedValue(v);
         return false;
       }
       o.outputs.subtitles_file = v;
       return true;
     }},
    {"chapters", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.outputs.chapters_file = v;
       return NotEmpty("chapters", "a file name", v, e);
     }},
    {"capture", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       const std::string ext = LowerExtension(v);
       if (ext != ".mp4" && ext != ".mkv") {
         e = "--capture wants a file ending in .mp4 or .mkv, not " + QuotedValue(v);
         return false;
       }
       o.capture.capture_file = PathFromText(v);
       return true;
     }},
    {"crf", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       uint64_t crf = 0;
       // 0 would be lossless, which H.264's High profile (the one players
       // take) cannot code: a lossless capture is an .mkv.
       if (!ParseUnsigned(v, crf) || crf < 1 || crf > 51) {
         e = "bad crf " + QuotedValue(v) + " (want 1 to 51, lower is better; a lossless capture is an .mkv)";
         return false;
       }
       o.capture.crf = static_cast<int>(crf);
       o.capture.crf_given = true;
       return true;
     }},
    {"fps", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       if (!ParseFrameRate(v, o.capture.fps_num, o.capture.fps_den)) {
         e = "bad frame rate " + QuotedValue(v) + " (want 1 to 1000 a second, for example 60, 59.94 or 30000/1001)";
         return false;
       }
       o.capture.fps_given = true;
       return true;
     }},
    {"capture-size", 0, true,
     [](Options& o, const std::string& v, std::string& e) { return ParseCaptureSize(v, o, e); }},
    {"hold", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       if (!ParseSeconds(v, o.capture.hold)) {
         e = "bad hold " + QuotedValue(v) + " (want seconds, 0 to " + std::to_string(kLatestKeySecond) + ")";
         return false;
       }
       return o.capture.hold_given = true;
     }},
};

constexpr int kLongValueBase = 256;  // getopt_long's value for table entry i is this + i

// Checks between options, once all are read.
bool CheckCombinations(const Options& o, std::string& error) {
  if (!o.outputs.dump_frames.empty() && o.outputs.dump_dir.empty()) {
    error = "--dump-frames needs --dump DIR";
    return false;
  }
  if (!o.outputs.dump_dir.empty() && o.outputs.dump_frames.empty()) {
    error = "--dump needs --dump-frames LIST";
    return false;
  }
  for (const auto& [given, name] : {std::pair{o.capture.crf_given, "--crf"}, std::pair{o.capture.fps_given, "--fps"},
                                    std::pair{o.capture.capture_size_given, "--capture-size"},
                                    std::pair{o.capture.hold_given, "--hold"}}) {
    if (given && o.capture.capture_file.empty()) {
      error = std::string(name) + " needs --capture FILE";
      return false;
    }
  }
  if (o.capture.crf_given && LowerExtension(o.capture.capture_file) != ".mp4") {
    error = "--crf is for .mp4 captures; .mkv is lossless";
    return false;
  }
  if (!o.capture.capture_file.empty() && !o.outputs.audio_file.empty()) {
    error = "--capture writes the sound into the video; --audio is for a run without it";
    return false;
  }
  const bool headless = o.headless || !o.capture.capture_file.empty();
  for (const auto& [file, name] : {std::pair{&o.outputs.subtitles_file, "--subtitles"},
                                   std::pair{&o.outputs.chapters_file, "--chapters"}}) {
    if (!file->empty() && !headless) {
      error = std::string(name) + " is written by a headless run: add --headless (or --capture FILE)";
      return false;
    }
  }
  if (o.window.start_at && o.run.keys.empty()) {
    error = "--start-at needs --keys with the menu's answers, for example --keys 2,2,1";
    return false;
  }
  if (o.window.start_at && (o.headless || !o.capture.capture_file.empty())) {
    error = "--start-at is for the window; a headless run takes no time to get there";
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
  std::string matches;
  int n = 0;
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

}  // namespace

std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string& error) {
  std::vector<option> longs;
  std::string shorts = ":";  // ':' first: a missing value is told apart from an unknown option
  for (size_t i = 0; i < std::size(kOptionTable); ++i) {
    const OptionSpec& s = kOptionTable[i];
    longs.push_back(
        {s.name, s.takes_value ? required_argument : no_argument, nullptr, kLongValueBase + static_cast<int>(i)});
    if (s.letter) {
      shorts += s.letter;
      if (s.takes_value) shorts += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  // getopt_long reorders the pointers (never the strings), so it gets a copy.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);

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
    const char* typed = args[optind - 1] ? args[optind - 1] : "";
    if (c == ':') {
      const OptionSpec* s = spec_of(optopt);
      error = "option " + QuotedValue(s ? std::string("--") + s->name : TypedName(typed)) + " needs a value";
      return std::nullopt;
    }
    if (c == '?') {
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
    if (given[index]) {
      error = "option '--" + std::string(s->name) + "' given twice";
      return std::nullopt;
    }
    given[index] = true;
    if (!s->apply(o, optarg ? optarg : "", error)) return std::nullopt;
  }
  if (optind < argc) {
    error = "unexpected argument " + QuotedValue(args[optind]);
    return std::nullopt;
  }
  if (!CheckCombinations(o, error)) return std::nullopt;
  return o;
}

}  // namespace kobrix
