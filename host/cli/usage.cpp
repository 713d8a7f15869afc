/*
 * Builds the --help text and the option sections of the manual pages from the one table that
 * OptionTable returns, so both carry the same wording. For --help, UsageText calls Usage, which
 * puts the fixed text around UsageGroups; that goes through kGroups and lets HelpGroup lay out the
 * options in two columns. For the manual, ManOptions and CaptureManOptions pass table entries to
 * ManEntry, whose descriptions go through ManParagraph: escaped by ManText first, then filled by
 * Wrap.
 */
#include "host/cli/usage.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/cli/options.h"
#include "host/cli/settings.h"

namespace kobrix {
namespace {

// The headings of one OptionGroup in both outputs. The help heading carries its own colon;
// man_intro goes through ManParagraph, so it is plain text without groff escapes.
struct GroupText {
  OptionGroup group;
  const char* help_heading;  // --help's line above the group
  const char* man_heading;   // the manual page's .SS
  const char* man_intro;     // a paragraph under it, or nullptr
};

// The order here is the order of the groups in --help and in the manual page. Both walk this
// array, so a group without a row would drop its options from both.
constexpr GroupText kGroups[] = {
    {OptionGroup::Run, "Every run:", "Every run", nullptr},
    {OptionGroup::Live, "The window and the web page:", "The window and the web page", nullptr},
    {OptionGroup::Window, "The window:", "The window", nullptr},
    {OptionGroup::Headless, "Headless runs (no window, no sound device, a virtual clock):", "Headless runs",
     "No window and no sound device, a virtual clock: a whole show takes a fraction of a second."},
    {OptionGroup::Capture, "Video capture (a headless run as a video file; --dump works there too):",
     "Video capture",
     "A headless run written as a video file, by the program kobrix-capture installed beside kobrix, which takes "
     "the same options; --dump and --dump-frames work there too."},
};

constexpr const char* kCaptureNotBuilt = "  (not in this build: it was built without FFmpeg's libraries)\n";

struct WindowKey {
  const char* keys;
  const char* does;
};

constexpr const char* kWindowKeysHeading = "Keys of the window (the show never sees them; all its own keys reach it):";
// These texts are printed as they stand, without Wrap, so a long one has to be split by hand into
// a further row.
constexpr WindowKey kWindowKeyTable[] = {
    {"Ctrl+Q", "quit (exit code 0)"},
    {"Pause, Ctrl+P", "pause; Ctrl+P, Pause or any other key goes on"},
    {"Ctrl+F5", "screenshot at the show's own resolution, as PNG"},
    {"Ctrl+M", "mute or unmute"},
    {"Ctrl+Up, Ctrl+Down", "music louder, softer"},
    {"Ctrl+Right, Ctrl+Left", "10 seconds ahead, back in the show"},
    {"Ctrl+PgDn, Ctrl+PgUp", "next part, back to this part's start or the one before"},
    {"Ctrl+T", "the show's time and part in a corner, on or off"},
    {"F1, ?", "this list over the picture, until another key"},
    {"F2", "frame pacing in a corner (errors, late frames), on or off"},
    {"Alt+Enter", "fullscreen on or off"},
    // A row without keys goes on with the one before.
    {"Media keys", "play/pause pauses, stop quits, next and previous track"},
    {"", "jump a part, fast forward and rewind 10 seconds, the"},
    {"", "volume keys and mute act on the music"},
    {"A gamepad", "A, B, X answer the menu's 1, 2, 3; Start is Enter; Back"},
    {"", "pauses; LB, RB are Ctrl+PgUp, Ctrl+PgDn; the D-pad's"},
    {"", "left and right 10 seconds; any other button a key"},
};
constexpr const char* kWindowClick = "A click on a line of the menu answers with it; in the show, a click is a key.";

// What --help shows for the option itself: "  -h, --help", "  --window WxH".
std::string HelpHead(const OptionSpec& s) {
  std::string head = "  ";
  if (s.letter) {
    head += '-';
    head += s.letter;
    head += ", ";
  }
  head += std::string("--") + s.name;
  if (s.value) head += std::string(" ") + s.value;
  return head;
}

// Words filled into lines of at most `width` characters, each after `indent`.
std::string Wrap(const std::string& text, size_t indent, size_t first_column, size_t width) {
  std::string out, word;
  size_t column = first_column;
  // Sets the finished word down, on a new line if it does not fit. column > indent means that the
  // line already holds something, so no space or break comes before a line's first word, and a
  // word wider than the line stands alone, unbroken. An empty word, from doubled spaces, adds
  // nothing.
  auto put = [&] {
    if (word.empty()) return;
    if (column > indent && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    word.clear();
  };
  for (char c : text) {
    if (c == ' ') {
      put();
    } else {
      word += c;
    }
  }
  // The last word has no space after it to trigger put.
  put();
  return out;
}

constexpr size_t kHelpColumn = 24;
constexpr size_t kHelpWidth = 79;

std::string HelpGroup(OptionGroup group) {
  std::string out;
  for (const OptionSpec& s : OptionTable()) {
    if (s.group != group) continue;
    std::string head = HelpHead(s);
    // The description starts at column 24. "  -h, --help" has 12 characters and is padded; a head
    // of 23 still leaves one space; from 24 on, the description moves to the next line, under the
    // others.
    if (head.size() < kHelpColumn) {
      head.resize(kHelpColumn, ' ');
    } else {
      head += '\n';
      head.append(kHelpColumn, ' ');
    }
    out += head + Wrap(s.help, kHelpColumn, kHelpColumn, kHelpWidth) + "\n";
  }
  return out;
}

// Text for groff: backslashes and hyphens escaped, option names (--name-more) in bold.
std::string ManText(const std::string& text) {
  std::string out;
  const auto lower = [&](size_t i) { return i < text.size() && text[i] >= 'a' && text[i] <= 'z'; };
  for (size_t i = 0; i < text.size(); ++i) {
    // An option name needs a lowercase letter after the dashes, and a hyphen counts as part of it
    // only with a letter behind it. "--dump-frames work" thus gives "\fB\-\-dump\-frames\fR work",
    // and punctuation after a name stays outside the bold.
    if (text.compare(i, 2, "--") == 0 && lower(i + 2)) {
      size_t end = i + 2;
      while (lower(end) || (text[end] == '-' && lower(end + 1))) ++end;
      out += "\\fB";
      for (size_t j = i; j < end; ++j) out += text[j] == '-' ? "\\-" : std::string(1, text[j]);
      out += "\\fR";
      // One short of end, since the loop's ++i follows.
      i = end - 1;
    } else if (text[i] == '\\') {
      out += "\\e";
    } else if (text[i] == '-') {
      out += "\\-";
    } else {
      out += text[i];
    }
  }
  return out;
}

// A description as a sentence, filled to 78 columns; no line starts with a
// control character.
std::string ManParagraph(const std::string& text) {
  // The text must not be empty, as back() is called on it below.
  std::string sentence = text;
  // "gpu: ..." names a value and stays as it is written.
  if (text.find(':') > text.find(' ')) {
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  }
  if (sentence.back() != '.') sentence += '.';
  // Escaping comes before filling, so escapes count towards the 78 columns and the lines can look
  // shorter once set.
  std::string out = Wrap(ManText(sentence), 0, 0, 78);
  std::string safe;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    // groff reads a line starting with a dot or an apostrophe as a request, and filling can bring
    // a word such as ".srt" to the start of a line. The zero-width \& before it keeps it text.
    if (out[start] == '.' || out[start] == '\'') safe += "\\&";
    safe += out.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return safe;
}

std::string ManEntry(const OptionSpec& s) {
  const std::string name = "\\-\\-" + ManText(s.name);
  std::string head;
  if (s.letter) {
    // .BR alternates bold and roman, so for -h this line sets both names bold and the comma
    // between them roman.
    head = std::string(".BR \\-") + s.letter + " \", \" " + name;
  } else if (!s.value) {
    head = ".B " + name;
  } else {
    // Literal words (a|b) upright, placeholders in italics.
    const bool words = std::string(s.value).find('|') != std::string::npos;
    head = (words ? ".BR " : ".BI ") + name + " \" " + ManText(s.value) + "\"";
  }
  // .TP takes the next line as the tag and sets the paragraph after it indented, so the head has
  // to stay on one line.
  return ".TP\n" + head + "\n" + ManParagraph(s.help);
}

}  // namespace

std::vector<std::string> WindowKeyLines() {
  std::vector<std::string> lines{kWindowKeysHeading};
  for (const WindowKey& k : kWindowKeyTable) {
    std::string line = std::string("  ") + k.keys;
    // At least one space follows the keys: "  Ctrl+Right, Ctrl+Left" has 23 characters and just
    // reaches column 24. A row without keys is padded to the same column. size_t is spelled out
    // because the literal 24 is an int.
    line.resize(std::max<size_t>(line.size() + 1, 24), ' ');
    lines.push_back(line + k.does);
  }
  lines.push_back(kWindowClick);
  return lines;
}

std::string UsageGroups(bool capture_built) {
  std::string out;
  for (const GroupText& g : kGroups) {
    if (!out.empty()) out += '\n';
    out += g.help_heading;
    out += '\n';
    // The capture options are listed even in a build without capture; this note goes above them.
    if (g.group == OptionGroup::Capture && !capture_built) out += kCaptureNotBuilt;
    out += HelpGroup(g.group);
    if (g.group == OptionGroup::Window) {
      out += '\n';
      for (const std::string& line : WindowKeyLines()) out += line + '\n';
    }
  }
  return out;
}

std::string Usage(bool capture_built) {
  return "usage: kobrix [options]\n\n"
         "Plays the FaXoN'94 KOBRIXXeN party report from the data files KOBRIX01.RVX to\n"
         "KOBRIX09.RVX. Without options it is the show exactly as it was, in a window.\n\n" +
         UsageGroups(capture_built) + R"(
Options take their value as --data DIR or --data=DIR; each may be given once.
An option that a kind of run does not use is refused.

The window also reads options from the settings file
  )" + SettingsFileText() +
         R"(
in lines "option = value" with the names above (window = 1280x960, loop = yes)
and # comments; the command line wins, --no-config ignores it (docs/party.md).

Exit codes: 0 normal end (or no VESA), a closed window or Ctrl+Q; 1 file error
in the 640x480 pictures; 100 or 103 file error found when the music starts;
203 no memory; 2 bad options, a REPORT.TXT the show refuses, an output that
cannot be written, no display, or a key script that runs dry; 130/143/129
interrupted, terminated, or its terminal closed (SIGINT, SIGTERM, SIGHUP).
)";
}

const char* UsageText() {
#ifdef KOBRIX_HAVE_CAPTURE
  // Static, so the pointer returned stays valid after the call; the text is built once, on the
  // first call.
  static const std::string text = Usage(true);
#else
  static const std::string text = Usage(false);
#endif
  return text.c_str();
}

std::string ManOptions() {
  std::string out;
  for (const GroupText& g : kGroups) {
    out += ".SS ";
    out += g.man_heading;
    out += '\n';
    if (g.man_intro) out += ".PP\n" + ManParagraph(g.man_intro);
    for (const OptionSpec& s : OptionTable()) {
      if (s.group == g.group) out += ManEntry(s);
    }
  }
  return out;
}

// Options of the capture group get full entries. Those of other groups that act in a capture too
// are only named, in a closing sentence that refers to kobrix(1).
std::string CaptureManOptions() {
  std::string out;
  std::vector<std::string> others;
  for (const OptionSpec& s : OptionTable()) {
    if (!(s.acts_in & kCaptureRun)) continue;
    if (s.group == OptionGroup::Capture) {
      out += ManEntry(s);
    } else {
      others.push_back(std::string("--") + s.name);
    }
  }
  std::string list;
  for (size_t i = 0; i < others.size(); ++i) {
    // Two names are joined as "--a and --b", three as "--a, --b and --c". ManParagraph then makes
    // them bold through ManText.
    list += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + others[i];
  }
  return out + ".PP\n" + ManParagraph(list + " act as in kobrix(1); every other option of kobrix is refused");
}

}  // namespace kobrix
