#include "host/cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <numeric>
#include <string_view>

namespace kobrix {
namespace {

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool ParseKeyName(const std::string& name, uint8_t& code) {
  if (name.size() == 1) {
    code = static_cast<uint8_t>(name[0]);
    return true;
  }
  static constexpr std::pair<const char*, uint8_t> named[] = {
      {"space", ' '}, {"Enter", 13}, {"Esc", 27}, {"Tab", 9}, {"Backspace", 8}};
  for (const auto& [n, c] : named) {
    if (EqualsNoCase(name, n)) {
      code = c;
      return true;
    }
  }
  // Keys without a character.
  static constexpr const char* no_char[] = {"Up", "Down", "Left", "Right", "Home", "End",
                                            "PgUp", "PgDn", "Ins", "Del"};
  for (const char* n : no_char) {
    if (EqualsNoCase(name, n)) {
      code = 0;
      return true;
    }
  }
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
    int f = 0;
    const auto [p, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), f);
    if (ec == std::errc() && p == name.data() + name.size() && f >= 1 && f <= 12) {
      code = 0;
      return true;
    }
  }
  return false;
}

// Key times: plain decimal seconds up to an hour (the show takes about seven
// minutes), so a typo cannot make a headless run write outputs for days.
constexpr int64_t kLatestKeySecond = 3600;

bool ParseSeconds(const std::string& text, Ticks& ticks) {
  const size_t dot = text.find('.');
  const std::string_view whole = std::string_view(text).substr(0, dot);
  const std::string_view fraction =
      dot == std::string::npos ? std::string_view() : std::string_view(text).substr(dot + 1);
  const auto digits = [](std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.size() + fraction.size() == 0 || !digits(whole) || !digits(fraction) || whole.size() > 9) return false;
  int64_t seconds = 0;
  for (char c : whole) seconds = seconds * 10 + (c - '0');
  // Exact to the tick: the fraction's first nine digits, rounded half up.
  int64_t numerator = 0, denominator = 1;
  for (size_t i = 0; i < fraction.size() && i < 9; ++i) {
    numerator = numerator * 10 + (fraction[i] - '0');
    denominator *= 10;
  }
  const bool has_fraction = std::any_of(fraction.begin(), fraction.end(), [](char c) { return c != '0'; });
  if (seconds > kLatestKeySecond || (seconds == kLatestKeySecond && has_fraction)) return false;
  ticks = seconds * kTicksPerSecond + (2 * numerator * kTicksPerSecond + denominator) / (2 * denominator);
  return true;
}

bool ParseUnsigned(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>& keys, std::string& error) {
  keys.clear();
  if (script.empty()) return true;
  Ticks previous = 0;
  for (const std::string& item : Split(script, ',')) {
    std::string name = item;
    Ticks when = previous;
    // The last '@' separates the time, so that "@" alone is the key '@'.
    const size_t at = item.rfind('@');
    if (at != std::string::npos && at > 0) {
      name = item.substr(0, at);
      if (!ParseSeconds(item.substr(at + 1), when)) {
        error = "bad time in key script item '" + item + "' (want plain decimal seconds, 0 to " +
                std::to_string(kLatestKeySecond) + ")";
        return false;
      }
    }
    uint8_t code = 0;
    if (!ParseKeyName(name, code)) {
      error = "unknown key in key script item '" + item + "'";
      return false;
    }
    keys.push_back({when, code});
    previous = when;
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.time < b.time; });
  return true;
}

bool ParseClock(const std::string& text, Ticks& ticks, std::string& error) {
  error = "bad clock '" + text + "' (want HH:MM:SS or HH:MM:SS.cc)";
  const auto parts = Split(text, ':');
  if (parts.size() != 3) return false;
  std::string sec = parts[2], hund = "0";
  if (const size_t dot = sec.find('.'); dot != std::string::npos) {
    hund = sec.substr(dot + 1);
    sec = sec.substr(0, dot);
    if (hund.empty() || hund.size() > 2) return false;
    if (hund.size() == 1) hund += '0';
  }
  uint64_t h, m, s, c;
  if (!ParseUnsigned(parts[0], h) || !ParseUnsigned(parts[1], m) || !ParseUnsigned(sec, s) ||
      !ParseUnsigned(hund, c) || h > 23 || m > 59 || s > 59) {
    return false;
  }
  ticks = static_cast<Ticks>(((h * 60 + m) * 60 + s) * kTicksPerSecond + c * kTicksPerHundredth);
  error.clear();
  return true;
}

bool FrameSelection::Contains(uint64_t n) const {
  if (all) return true;
  for (const auto& [a, b] : ranges) {
    if (n >= a && n <= b) return true;
  }
  return false;
}

bool ParseFrameSelection(const std::string& text, FrameSelection& selection, std::string& error) {
  selection = {};
  for (const std::string& item : Split(text, ',')) {
    if (item == "all") {
      selection.all = true;
      continue;
    }
    uint64_t a, b;
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      if (!ParseUnsigned(item, a)) {
        error = "bad frame number '" + item + "' in --dump-frames";
        return false;
      }
      b = a;
    } else if (!ParseUnsigned(std::string_view(item).substr(0, dash), a) ||
               !ParseUnsigned(std::string_view(item).substr(dash + 1), b) || b < a) {
      error = "bad frame range '" + item + "' in --dump-frames";
      return false;
    }
    selection.ranges.emplace_back(a, b);
  }
  return true;
}

namespace {

bool ParseWindowSize(const std::string& v, Options& o, std::string& error) {
  const size_t x = v.find('x');
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !ParseUnsigned(std::string_view(v).substr(0, x), w) ||
      !ParseUnsigned(std::string_view(v).substr(x + 1), h) || w < 64 || h < 40 || w > 16384 || h > 16384) {
    error = "bad window size '" + v + "' (want WxH, for example 1280x960)";
    return false;
  }
  o.window_width = static_cast<int>(w);
  o.window_height = static_cast<int>(h);
  return true;
}

std::string LowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool ParseCaptureSize(const std::string& v, Options& o, std::string& error) {
  const size_t x = v.find('x');
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !ParseUnsigned(std::string_view(v).substr(0, x), w) ||
      !ParseUnsigned(std::string_view(v).substr(x + 1), h) || w < 16 || h < 16 || w > 7680 || h > 4320 || w % 2 ||
      h % 2) {
    error = "bad capture size '" + v + "' (want even WxH up to 7680x4320, for example 1440x1080)";
    return false;
  }
  o.capture_width = static_cast<int>(w);
  o.capture_height = static_cast<int>(h);
  o.capture_size_given = true;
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
    {"keys", 0, true, [](Options& o, const std::string& v, std::string& e) { return ParseKeyScript(v, o.keys, e); }},
    {"clock", 0, true,
     [](Options& o, const std::string& v, std::string& e) { return o.clock_given = ParseClock(v, o.clock, e); }},
    {"trace", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.trace_file = v;
       return NotEmpty("trace", "a file name", v, e);
     }},
    {"dump", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.dump_dir = v;
       return NotEmpty("dump", "a directory", v, e);
     }},
    {"dump-frames", 0, true,
     [](Options& o, const std::string& v, std::string& e) { return ParseFrameSelection(v, o.dump_frames, e); }},
    {"data", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.data_dir = v;
       o.data_given = true;
       return NotEmpty("data", "a directory", v, e);
     }},
    {"no-vesa", 0, false, [](Options& o, const std::string&, std::string&) { return o.no_vesa = true; }},
    {"window", 0, true, [](Options& o, const std::string& v, std::string& e) { return ParseWindowSize(v, o, e); }},
    {"fullscreen", 0, false, [](Options& o, const std::string&, std::string&) { return o.fullscreen = true; }},
    {"scale", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       if (v == "sharp") {
         o.scale = ScaleFilter::Sharp;
       } else if (v == "nearest") {
         o.scale = ScaleFilter::Nearest;
       } else {
         e = "bad scale '" + v + "' (want sharp or nearest)";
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
           o.renderer = choice;
           return true;
         }
       }
       e = "bad renderer '" + v + "' (want auto, gpu or cpu)";
       return false;
     }},
    {"interpolation", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       if (v != "none" && v != "linear" && v != "cubic" && v != "sinc") {
         e = "bad interpolation '" + v + "' (want none, linear, cubic or sinc)";
         return false;
       }
       o.interpolation = v;
       return true;
     }},
    {"start-at", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       Ticks t = 0;
       if (!ParseSeconds(v, t)) {
         e = "bad time '" + v + "' for --start-at (want seconds, for example 95.5)";
         return false;
       }
       o.start_at = t;
       return true;
     }},
    {"volume", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       uint64_t n = 0;
       if (!ParseUnsigned(v, n) || n > 100) {
         e = "bad volume '" + v + "' (want 0 to 100)";
         return false;
       }
       o.volume = static_cast<int>(n);
       return true;
     }},
    {"screenshot-dir", 0, true,
     [](Options& o, const std::string& v, std::string&) {
       o.screenshot_dir = v;
       return true;
     }},
    {"screenshot-scale", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       uint64_t n = 0;
       if (!ParseUnsigned(v, n) || n < 1 || n > 8) {
         e = "bad screenshot scale '" + v + "' (want 1 to 8: a 4:3 copy of 320N x 240N pixels)";
         return false;
       }
       o.screenshot_scale = static_cast<int>(n);
       return true;
     }},
    {"audio", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       o.audio_file = v;
       return NotEmpty("audio", "a file name", v, e);
     }},
    {"audio-rate", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       uint64_t hz = 0;
       if (!ParseUnsigned(v, hz) || hz < 8000 || hz > 192000) {
         e = "bad audio rate '" + v + "' (want 8000 to 192000 samples per second)";
         return false;
       }
       o.audio_rate = static_cast<int>(hz);
       return true;
     }},
    {"capture", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       const std::string ext = LowerExtension(v);
       if (ext != ".mp4" && ext != ".mkv") {
         e = "--capture wants a file ending in .mp4 or .mkv, not '" + v + "'";
         return false;
       }
       o.capture_file = v;
       return true;
     }},
    {"crf", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       uint64_t crf = 0;
       if (!ParseUnsigned(v, crf) || crf > 51) {
         e = "bad crf '" + v + "' (want 0 to 51; lower is better)";
         return false;
       }
       o.crf = static_cast<int>(crf);
       o.crf_given = true;
       return true;
     }},
    {"fps", 0, true,
     [](Options& o, const std::string& v, std::string& e) {
       if (!ParseFrameRate(v, o.fps_num, o.fps_den)) {
         e = "bad frame rate '" + v + "' (want for example 60, 59.94 or 30000/1001)";
         return false;
       }
       o.fps_given = true;
       return true;
     }},
    {"capture-size", 0, true,
     [](Options& o, const std::string& v, std::string& e) { return ParseCaptureSize(v, o, e); }},
};

constexpr int kLongValueBase = 256;  // getopt_long's value for table entry i is this + i

// Checks between options, once all are read.
bool CheckCombinations(const Options& o, std::string& error) {
  if (!o.dump_frames.empty() && o.dump_dir.empty()) {
    error = "--dump-frames needs --dump DIR";
    return false;
  }
  if (!o.dump_dir.empty() && o.dump_frames.empty()) {
    error = "--dump needs --dump-frames LIST";
    return false;
  }
  for (const auto& [given, name] : {std::pair{o.crf_given, "--crf"}, std::pair{o.fps_given, "--fps"},
                                    std::pair{o.capture_size_given, "--capture-size"}}) {
    if (given && o.capture_file.empty()) {
      error = std::string(name) + " needs --capture FILE";
      return false;
    }
  }
  if (o.crf_given && LowerExtension(o.capture_file) != ".mp4") {
    error = "--crf is for .mp4 captures; .mkv is lossless";
    return false;
  }
  if (!o.capture_file.empty() && !o.audio_file.empty()) {
    error = "--capture writes the sound into the video; --audio is for a run without it";
    return false;
  }
  if (o.start_at && o.keys.empty()) {
    error = "--start-at needs --keys with the menu's answers, for example --keys 2,2,1";
    return false;
  }
  if (o.start_at && (o.headless || !o.capture_file.empty())) {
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
  if (n > 1) return "ambiguous option '" + typed + "' (" + matches + ")";
  return "unknown option '" + typed + "'";
}

}  // namespace

bool ParseFrameRate(const std::string& text, int& num, int& den) {
  uint64_t n = 0, d = 1;
  const size_t slash = text.find('/');
  const size_t dot = text.find('.');
  if (slash != std::string::npos) {
    if (!ParseUnsigned(std::string_view(text).substr(0, slash), n) ||
        !ParseUnsigned(std::string_view(text).substr(slash + 1), d) || d == 0 || d > 1000000 || n > 1000000000) {
      return false;
    }
  } else if (dot != std::string::npos) {
    const std::string_view whole = std::string_view(text).substr(0, dot), part = std::string_view(text).substr(dot + 1);
    uint64_t w = 0, p = 0;
    if ((whole.empty() && part.empty()) || part.size() > 6 || (!whole.empty() && !ParseUnsigned(whole, w)) ||
        (!part.empty() && !ParseUnsigned(part, p)) || w > 1000) {
      return false;
    }
    for (size_t i = 0; i < part.size(); ++i) d *= 10;
    n = w * d + p;
  } else if (!ParseUnsigned(text, n)) {
    return false;
  }
  if (n == 0 || n > 1000 * d) return false;
  const uint64_t g = std::gcd(n, d);
  num = static_cast<int>(n / g);
  den = static_cast<int>(d / g);
  return true;
}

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
      error = "option '" + (s ? std::string("--") + s->name : TypedName(typed)) + "' needs a value";
      return std::nullopt;
    }
    if (c == '?') {
      const OptionSpec* s = spec_of(optopt);
      if (s && std::string(typed).find('=') != std::string::npos) {
        error = "option '--" + std::string(s->name) + "' takes no value";
      } else if (optopt && !s) {
        error = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
      } else {
        error = UnknownLongOption(TypedName(typed));
      }
      return std::nullopt;
    }
    const OptionSpec* s = spec_of(c);
    if (!s) {
      error = "unknown option '" + TypedName(typed) + "'";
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
    error = "unexpected argument '" + std::string(args[optind]) + "'";
    return std::nullopt;
  }
  if (!CheckCombinations(o, error)) return std::nullopt;
  return o;
}

#ifdef KOBRIX_HAVE_CAPTURE
#define KOBRIX_CAPTURE_NOTE ""
#else
#define KOBRIX_CAPTURE_NOTE "  (not in this build: it was built without FFmpeg's libraries)\n"
#endif

const char* UsageText() {
  return R"(usage: kobrix [options]

Plays the FaXoN'94 KOBRIXXeN party report from the data files KOBRIX01.RVX to
KOBRIX09.RVX. Without options it is the show exactly as it was, in a window.

Window:
  --window WxH          window size (default: fits the desktop, 4:3)
  --fullscreen          start in desktop fullscreen (Alt+Enter toggles)
  --scale sharp|nearest sharp: integer prescale, then smooth (default);
                        nearest: plain nearest-neighbour
  --renderer auto|gpu|cpu
                        gpu: scale on the graphics processor; cpu: scale
                        on the CPU into the window; auto (default): gpu,
                        unless it is only a software rasteriser
  --interpolation none|linear|cubic|sinc
                        resampling of the music (default: linear)
  --volume 0-100        loudness of the music in percent (default 100)
  --start-at SECONDS    begin at this time of the show (needs --keys with the
                        menu's answers)
  --screenshot-dir DIR  where Ctrl+F5 writes kobrix-NNNN.png (default: the
                        current directory)
  --screenshot-scale N  with each screenshot also a 4:3 picture of 320N x 240N

Keys of the window (the show never sees them; all its own keys reach it):
  Ctrl+Q                quit (exit code 0)
  Pause, Ctrl+P         pause; Ctrl+P, Pause or any other key goes on
  Ctrl+F5               screenshot at the show's own resolution, as PNG
  Ctrl+M                mute or unmute
  Ctrl+Up, Ctrl+Down    music louder, softer
  Ctrl+Right, Ctrl+Left 10 seconds ahead, back in the show
  Alt+Enter             fullscreen on or off

Data:
  --data DIR            where the data files are (default: the current
                        directory if they are there, else
                        $XDG_DATA_HOME/kobrix, that is ~/.local/share/kobrix)

Headless runs (no window, no sound device, a virtual clock):
  --headless            run on the virtual clock; time passes only where the
                        show waits
  --audio FILE.wav      write the music as the show played it
  --audio-rate HZ       samples per second of --audio (default 44100)
  --dump DIR            where --dump-frames writes its files
  --dump-frames LIST    frame numbers, ranges A-B, or all: PNG pictures
                        (13h and 101h indexed, with the pixel values of the
                        memory; mode 3 also the characters as .txt and the
                        4000 bytes of text memory as .cells)
  --no-vesa             act as an adapter without VESA mode 101h

Video capture (a headless run written as a video file):
)" KOBRIX_CAPTURE_NOTE R"(  --capture FILE        FILE.mp4: H.264 and AAC, to share; FILE.mkv: lossless
                        FFV1 (RGB) and FLAC, to archive
  --capture-size WxH    the picture every mode is scaled to (default
                        1440x1080); --scale picks the filter
  --fps RATE            constant frame rate (60, 59.94, 30000/1001); default:
                        each frame at its own time, written when it changes
  --crf N               H.264 quality, 0 to 51 (default 18; lower is better)

Both:
  --keys SCRIPT         keys typed ahead: comma-separated KEY or KEY@SECONDS;
                        KEY is one character, space, Enter, Esc, Tab,
                        Backspace, F1-F12, Up, Down, Left, Right, Home, End,
                        PgUp, PgDn, Ins or Del; SECONDS is plain decimal,
                        0 to 3600
  --clock HH:MM:SS[.cc] time of day at the start (headless default 00:00:00,
                        in the window the machine's clock)
  --trace FILE          one line per event (see docs/trace.md)
  -h, --help            this text
  --version             the program's version

Options take their value as --data DIR or --data=DIR; each may be given once.

Exit codes: 0 normal end (or no VESA), a closed window or Ctrl+Q; 1 file error
in the 640x480 pictures; 100 or 103 file error found when the music starts;
203 no memory; 2 bad options, an output that cannot be written, no display, or
a key script that runs dry; 130/143 interrupted.
)";
}

namespace {

bool HoldsDataFiles(const std::filesystem::path& dir) {
  std::error_code ec;
  for (int i = 1; i <= 9; ++i) {
    if (std::filesystem::exists(dir / ("KOBRIX0" + std::to_string(i) + ".RVX"), ec)) return true;
  }
  return false;
}

}  // namespace

std::filesystem::path UserDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // XDG base directories must be absolute; a relative one is ignored.
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "kobrix";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::filesystem::path(home) / ".local/share/kobrix";
  return {};
}

std::filesystem::path DefaultDataDir() {
  if (HoldsDataFiles(".")) return ".";
  const std::filesystem::path user = UserDataDir();
  if (!user.empty() && HoldsDataFiles(user)) return user;
  return ".";
}

}  // namespace kobrix
