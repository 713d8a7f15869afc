#include "show/report_script.h"

#include <cstdio>

#include "caption/caption_data.h"

namespace kobrix {
namespace {

namespace cd = caption_data;

using std::string_view;

std::string Num(int64_t v) { return std::to_string(v); }

std::string ByteName(unsigned char ch) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", ch);
  return buf;
}

// Appended piece by piece: GCC 12 warns wrongly on "literal" + std::string.
std::string Quoted(string_view s, char mark = '"') {
  std::string out(1, mark);
  out.append(s);
  out.push_back(mark);
  return out;
}

bool IsSpace(char ch) { return ch == ' ' || ch == '\t'; }

string_view Trim(string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Words of a header clause: separated by blanks and commas.
std::vector<string_view> Words(string_view s) {
  std::vector<string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (IsSpace(s[i]) || s[i] == ',')) ++i;
    const size_t start = i;
    while (i < s.size() && !IsSpace(s[i]) && s[i] != ',') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::string Lower(string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// A decimal number of at most five digits (0..99999), else nullopt.
std::optional<int> Number(string_view w) {
  if (w.empty() || w.size() > 5) return std::nullopt;
  int v = 0;
  for (char ch : w) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

constexpr const char* kHeaderExample = "[animations 1 2; photo 3; box 4 at 50, 120]";

class Parser {
 public:
  explicit Parser(ScriptError& error) : error_(error) {}

  std::optional<ReportScript> Run(string_view bytes);

 private:
  struct Pending {
    ReportScene scene;
    std::vector<int> text_lines;  // file line of each caption line
  };

  bool Fail(int line, std::string reason) {
    error_ = {line, std::move(reason)};
    return false;
  }
  bool Header(int line, string_view text);
  bool Clause(int line, string_view clause, ReportScene& scene, bool& photo, bool& box, bool& animations);
  bool Finish(Pending& p);

  ScriptError& error_;
  std::vector<Pending> scenes_;
};

bool Parser::Clause(int line, string_view clause, ReportScene& scene, bool& photo, bool& box, bool& animations) {
  const std::vector<string_view> words = Words(clause);
  if (words.empty()) return true;
  const std::string key = Lower(words[0]);
  std::vector<int> numbers;
  auto numbers_from = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const std::optional<int> v = Number(words[k]);
      if (!v) return Fail(line, key + ": " + Quoted(words[k]) + " is not a number from 0 to 99999");
      numbers.push_back(*v);
    }
    return true;
  };
  if (key == "animation" || key == "animations") {
    if (animations) return Fail(line, "the scene names its animations twice");
    animations = true;
    if (!numbers_from(1, words.size())) return false;
    if (numbers.empty()) return Fail(line, key + " needs the animations' numbers, e.g. animations 21 7");
    if (numbers.size() > kMaxSceneAnimations) {
      return Fail(line,
                  "a scene plays at most " + Num(kMaxSceneAnimations) + " animations, not " + Num(numbers.size()));
    }
    for (size_t k = 0; k < numbers.size(); ++k) {
      if (numbers[k] < 1 || numbers[k] > kScriptAnimations) {
        return Fail(line,
                    "there is no animation " + Num(numbers[k]) + ": animations are 1 to " + Num(kScriptAnimations));
      }
      scene.animations[k] = static_cast<uint16_t>(numbers[k]);
    }
    scene.animation_count = static_cast<uint8_t>(numbers.size());
    return true;
  }
  if (key == "photo") {
    if (photo) return Fail(line, "the scene names its photo twice");
    photo = true;
    if (words.size() != 2) return Fail(line, "photo takes one number, e.g. photo 12");
    if (!numbers_from(1, 2)) return false;
    scene.photo = numbers[0];
    return true;
  }
  if (key == "box") {
    if (box) return Fail(line, "the scene names its box twice");
    box = true;
    if (words.size() != 5 || Lower(words[2]) != "at") {
      return Fail(line,
                  "box takes its number and where its text starts, e.g. "
                  "box 4 at 50, 120");
    }
    if (!numbers_from(1, 2) || !numbers_from(3, 5)) return false;
    if (numbers[0] < 1 || numbers[0] > cd::kBoxes) {
      return Fail(line, "there is no box " + Num(numbers[0]) + ": boxes are 1 to " + Num(cd::kBoxes));
    }
    const int b = numbers[0], x = numbers[1], y = numbers[2];
    const int w = cd::kBoxSizes[b - 1][0], h = cd::kBoxSizes[b - 1][1];
    // The box with its frame stays on the 320x200 screen.
    const cd::BoxFrame around = cd::Frame(w, h, 0, 0);
    const int min_x = -around.left, min_y = -around.top, max_x = 319 - around.right, max_y = 199 - around.bottom;
    const std::string size = "box " + Num(b) + " (" + Num(w) + " by " + Num(h) + ")";
    if (x < min_x) return Fail(line, size + ": x is at least " + Num(min_x) + ", not " + Num(x));
    if (y < min_y) return Fail(line, size + ": y is at least " + Num(min_y) + ", not " + Num(y));
    if (x > max_x) return Fail(line, size + ": x is at most " + Num(max_x) + ", not " + Num(x));
    if (y > max_y) return Fail(line, size + ": y is at most " + Num(max_y) + ", not " + Num(y));
    scene.caption = {static_cast<uint16_t>(b), static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    return true;
  }
  return Fail(line, Quoted(words[0]) + " is not part of a scene header, which reads like " + kHeaderExample);
}

bool Parser::Header(int line, string_view text) {
  if (scenes_.size() >= static_cast<size_t>(kMaxScenes)) {
    return Fail(line, "a report has at most " + Num(kMaxScenes) + " scenes; this is scene " + Num(kMaxScenes + 1));
  }
  const size_t close = text.find(']');
  if (close == string_view::npos)
    return Fail(line, std::string("a scene header ends with ']', like ") + kHeaderExample);
  Pending p;
  p.scene.line = line;
  p.scene.note = std::string(Trim(text.substr(close + 1)));
  bool photo = false, box = false, animations = false;
  string_view fields = text.substr(1, close - 1);
  while (true) {
    const size_t semicolon = fields.find(';');
    if (!Clause(line, fields.substr(0, semicolon), p.scene, photo, box, animations)) return false;
    if (semicolon == string_view::npos) break;
    fields.remove_prefix(semicolon + 1);
  }
  if (!photo) return Fail(line, std::string("the scene has no photo: add one, like ") + kHeaderExample);
  if (!box) return Fail(line, std::string("the scene has no caption box: add one, like ") + kHeaderExample);
  scenes_.push_back(std::move(p));
  return true;
}

// The caption's codes, and that they fit the box: lines, and the pen moved by
// the renderer's rules so that no glyph pixel reaches the right frame.
bool Parser::Finish(Pending& p) {
  ReportScene& s = p.scene;
  while (!s.text.empty() && s.text.back().empty()) {
    s.text.pop_back();
    p.text_lines.pop_back();
  }
  const int b = s.caption.box;
  const int w = cd::kBoxSizes[b - 1][0], h = cd::kBoxSizes[b - 1][1];
  const int lines = static_cast<int>(s.text.size());
  if (lines < 1 || lines > h + 1) {
    return Fail(s.line,
                "box " + Num(b) + " holds 1 to " + Num(h + 1) + " lines of text, the caption has " + Num(lines));
  }
  std::vector<int> line_of_code{0};
  for (size_t n = 0; n < s.text.size(); ++n) {
    if (n > 0) {
      s.codes.push_back(cd::kLineBreak);
      line_of_code.push_back(p.text_lines[n]);
    }
    for (char ch : s.text[n]) {
      const int g = cd::GlyphOfChar(ch);
      if (g < 0) {
        const unsigned char u = static_cast<unsigned char>(ch);
        return Fail(p.text_lines[n],
                    "no glyph for " +
                        (u >= 0x21 && u < 0x7F ? Quoted(string_view(&ch, 1), '\'') : "byte " + ByteName(u)) +
                        ": captions use A to Z, 0 to 9, space and " + cd::kPunctuation);
      }
      s.codes.push_back(static_cast<uint8_t>(g));
      line_of_code.push_back(p.text_lines[n]);
    }
  }
  const int right_frame = cd::Frame(w, h, s.caption.x, s.caption.y).right;
  bool fits = true;
  cd::WalkPen(s.codes, 1, static_cast<int>(s.codes.size()) - 1, s.caption.x, s.caption.y,
              [&](int i, int c, int pen_x, int) {
                const int glyph_reach = cd::GlyphReach(c);
                const int reach = pen_x + glyph_reach;
                if (glyph_reach < 0 || reach < right_frame) return true;
                fits = Fail(line_of_code[static_cast<size_t>(i)],
                            "the line reaches column " + Num(reach) + ", but box " + Num(b) + " at x " +
                                Num(s.caption.x) + " has its right frame at column " + Num(right_frame) +
                                ": shorten it by " + Num(reach - right_frame + 1) + " pixel(s)");
                return false;
              });
  return fits;
}

std::optional<ReportScript> Parser::Run(string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) > kMaxScriptBytes) {
    Fail(0, "over " + Num(kMaxScriptBytes) + " bytes, the most a script may have");
    return std::nullopt;
  }
  // An editor's byte order mark is not text.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  int number = 0;
  while (!bytes.empty()) {
    ++number;
    const size_t end = bytes.find('\n');
    string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char ch : line) {
      const unsigned char u = static_cast<unsigned char>(ch);
      if ((u < 0x20 && u != '\t') || u == 0x7F) {
        Fail(number, "byte " + ByteName(u) + " is a control character: a script is plain text");
        return std::nullopt;
      }
    }
    // No caption line starts with '#' or '[' (they have no glyph), so
    // indented comments and headers are theirs too.
    const string_view trimmed = Trim(line);
    if (!trimmed.empty() && trimmed[0] == '#') continue;
    if (!trimmed.empty() && trimmed[0] == '[') {
      if (!Header(number, trimmed)) return std::nullopt;
      continue;
    }
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    if (scenes_.empty()) {
      if (!Trim(line).empty()) {
        Fail(number, std::string("text before the first scene header, which reads like ") + kHeaderExample);
        return std::nullopt;
      }
      continue;
    }
    scenes_.back().scene.text.emplace_back(line);
    scenes_.back().text_lines.push_back(number);
  }
  if (scenes_.empty()) {
    Fail(0, std::string("no scene: a report has at least one, each a header like ") + kHeaderExample +
                " and its caption's lines");
    return std::nullopt;
  }
  ReportScript script;
  for (Pending& p : scenes_) {
    if (!Finish(p)) return std::nullopt;
    script.scenes.push_back(std::move(p.scene));
  }
  return script;
}

}  // namespace

std::optional<ReportScript> ParseReportScript(std::string_view bytes, ScriptError& error) {
  Parser parser(error);
  return parser.Run(bytes);
}

}  // namespace kobrix
