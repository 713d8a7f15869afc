/*
 * Parses a report script into scenes and gathers its faults, each with a line and a reason,
 * instead of stopping at the first. Run splits the text into lines, Header and Clause read the
 * bracketed headers, and the lines after a header wait in the last Pending. Finish checks them and
 * makes their font codes once the next header or the end of the text shows that the caption is
 * complete. BoundScriptErrors then sorts and cuts the list. ParseReportScript gives a script only
 * when no fault is left, while ParseReportScriptScenes also returns the scenes of a faulty one.
 */
#include "show/report_script.h"

#include <algorithm>
#include <climits>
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

std::string CodePointName(uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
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
    // Separators at the end leave an empty run, which is dropped: "1, 2 ," gives "1" and "2".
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
  // The length limit keeps v from overflowing. It counts leading zeros too: "00007" is 7, but
  // "000007" is refused.
  if (w.empty() || w.size() > 5) return std::nullopt;
  int v = 0;
  for (char ch : w) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

// One character of UTF-8 text at s[i]: its code point and its bytes, or
// nullopt (with one byte) where the bytes are no UTF-8 character.
struct Utf8Char {
  std::optional<uint32_t> code_point;
  size_t bytes = 1;
};
Utf8Char NextUtf8(string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  if (lead < 0x80) return {lead, 1};
  size_t n = 0;
  // least is the smallest code point that needs a sequence of this length. It refuses overlong
  // forms: E0 80 AF would decode to 0x2F, which is below 0x800.
  uint32_t cp = 0, least = 0;
  // C0 and C1 could only begin overlong forms of ASCII, and leads above F4 only values past
  // U+10FFFF, so neither range is accepted.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, cp = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, cp = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, cp = lead & 0x07u, least = 0x10000;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is a bad byte, and b() never reads past the end.
  if (i + n > s.size()) return {};
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0u) != 0x80) return {};
    // Each following byte adds six bits: C3 89 starts as 3 and becomes 3 * 64 + 9 = 0xC9.
    cp = cp << 6 | (b(i + k) & 0x3Fu);
  }
  // Surrogate halves are refused as well, since UTF-8 may not carry them.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, n};
}

// A character as a message shows it: itself and its number, or only the
// number for one that shows nothing (a no-break space, a joiner).
std::string CharacterName(string_view bytes, uint32_t cp) {
  const bool invisible = (cp >= 0x80 && cp <= 0xA0) || cp == 0xAD || (cp >= 0x2000 && cp <= 0x200F) ||
                         (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0xFEFF;
  if (invisible) return "the invisible character " + CodePointName(cp);
  return std::string(bytes) + " (" + CodePointName(cp) + ")";
}

// The plain letter of the show's font for a Latin-1 letter with a mark, or 0.
char PlainLetter(uint32_t cp) {
  // U+00C0 to U+00FF; '.' where no one letter stands for it.
  constexpr const char* kPlain = "AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY..AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY.Y";
  if (cp < 0xC0 || cp > 0xFF) return 0;
  // The table has one entry for each code point from U+00C0: U+00C9 reads entry 9, 'E'.
  const char c = kPlain[cp - 0xC0];
  return c == '.' ? 0 : c;
}

constexpr const char* kHeaderExample = "[animations 1 2; photo 3; box 4 at 50, 120]";
const std::string kFontHas = std::string(": captions use A to Z, 0 to 9, space and ") + cd::kPunctuation;

// Serves one script, as scenes_ and the two flags carry over from line to line. A scene with a
// faulty header stays in scenes_, so that its text has a place to go, and is left out only when
// Run builds the result.
class Parser {
 public:
  explicit Parser(ScriptErrors& errors) : errors_(errors) {}

  ReportScript Run(string_view bytes);

 private:
  struct TextLine {
    std::string text;
    int line = 0;
    bool faulted = false;  // a fault of the line as a whole is named already
  };
  struct Pending {
    ReportScene scene;
    std::vector<TextLine> lines;
    size_t first_error = 0;  // where this scene's faults begin in errors_
    bool header_ok = true;
    // Set only once the number and position have passed. Until then caption.box must not be used
    // to index kBoxSizes.
    bool box_ok = false;
    bool counted = true;  // within the bound of scenes
  };

  void Fail(int line, std::string reason) { errors_.push_back({line, std::move(reason)}); }
  // True only past the limit, not at it: the one fault too many is what tells BoundScriptErrors to
  // say that more follow.
  bool Full() const { return errors_.size() > static_cast<size_t>(kMaxScriptErrors); }
  void Header(int line, string_view text);
  bool Clause(int line, string_view clause, Pending& p, bool& photo, bool& box, bool& animations, bool& title);
  void Finish(Pending& p);
  void CheckText(Pending& p);
  void End();

  ScriptErrors& errors_;
  std::vector<Pending> scenes_;
  bool text_before_named_ = false;
  bool too_many_named_ = false;
};

// Reads one clause of a header, such as "photo 3", into p.scene and returns false once it has
// named a fault. The four flags belong to Header and last for the whole header. Each is set as
// soon as its keyword is seen, before the values are checked, so a faulty photo clause is not
// reported as a missing photo too.
bool Parser::Clause(int line, string_view clause, Pending& p, bool& photo, bool& box, bool& animations, bool& title) {
  ReportScene& scene = p.scene;
  const std::vector<string_view> words = Words(clause);
  // An empty clause is allowed, so a doubled ';' or one just before the ']' does no harm.
  if (words.empty()) return true;
  const std::string key = Lower(words[0]);
  std::vector<int> numbers;
  // Appends the words from `from` up to but not including `to`, and stops at the first that is no
  // number.
  auto numbers_from = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const std::optional<int> v = Number(words[k]);
      if (!v) {
        Fail(line, key + ": " + Quoted(words[k]) + " is not a number from 0 to 99999");
        return false;
      }
      numbers.push_back(*v);
    }
    return true;
  };
  auto fail = [&](std::string reason) {
    Fail(line, std::move(reason));
    return false;
  };
  if (key == "animation" || key == "animations") {
    if (animations) return fail("the scene names its animations twice");
    animations = true;
    if (!numbers_from(1, words.size())) return false;
    if (numbers.empty()) return fail(key + " needs the animations' numbers, e.g. animations 21 7");
    // Tested before the loop below writes to scene.animations, which has room for no more than
    // this.
    if (numbers.size() > kMaxSceneAnimations) {
      return fail("a scene plays at most " + Num(kMaxSceneAnimations) + " animations, not " + Num(numbers.size()));
    }
    for (size_t k = 0; k < numbers.size(); ++k) {
      if (numbers[k] < 1 || numbers[k] > kScriptAnimations) {
        return fail("there is no animation " + Num(numbers[k]) + ": animations are 1 to " + Num(kScriptAnimations));
      }
      scene.animations[k] = static_cast<uint16_t>(numbers[k]);
    }
    // Set only after every number has passed; on a fault above it the count is not updated, and
    // header_ok keeps the scene out of the result.
    scene.animation_count = static_cast<uint8_t>(numbers.size());
    return true;
  }
  if (key == "photo") {
    if (photo) return fail("the scene names its photo twice");
    photo = true;
    if (words.size() != 2) return fail("photo takes one number, e.g. photo 12");
    if (!numbers_from(1, 2)) return false;
    // No upper bound is known here; CheckReportScriptFiles holds the number to the photo archive's
    // size.
    scene.photo = numbers[0];
    return true;
  }
  if (key == "box") {
    if (box) return fail("the scene names its box twice");
    box = true;
    if (words.size() != 5 || Lower(words[2]) != "at") {
      return fail("box takes its number and where its text starts, e.g. box 4 at 50, 120");
    }
    // Skips the word "at", so numbers holds the box, x and y in that order.
    if (!numbers_from(1, 2) || !numbers_from(3, 5)) return false;
    if (numbers[0] < 1 || numbers[0] > cd::kBoxes) {
      return fail("there is no box " + Num(numbers[0]) + ": boxes are 1 to " + Num(cd::kBoxes));
    }
    const int b = numbers[0], x = numbers[1], y = numbers[2];
    const int w = cd::kBoxSizes[b - 1][0], h = cd::kBoxSizes[b - 1][1];
    // The box with its frame stays on the 320x200 screen.
    const cd::BoxFrame around = cd::Frame(w, h, 0, 0);
    // With the text at 0, 0 the frame's edges are offsets from the text's start. For a frame from
    // -6 to 100 across, x may run from 6 to 319 - 100 = 219.
    const int min_x = -around.left, min_y = -around.top, max_x = 319 - around.right, max_y = 199 - around.bottom;
    const std::string size = "box " + Num(b) + " (" + Num(w) + " by " + Num(h) + ")";
    if (x < min_x) return fail(size + ": x is at least " + Num(min_x) + ", not " + Num(x));
    if (y < min_y) return fail(size + ": y is at least " + Num(min_y) + ", not " + Num(y));
    if (x > max_x) return fail(size + ": x is at most " + Num(max_x) + ", not " + Num(x));
    if (y > max_y) return fail(size + ": y is at most " + Num(max_y) + ", not " + Num(y));
    scene.caption = {static_cast<uint16_t>(b), static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    p.box_ok = true;
    return true;
  }
  if (key == "title") {
    if (title) return fail("the scene names its title twice");
    title = true;
    // The words as written, commas and all, each run of blanks one space.
    string_view rest = Trim(clause);
    // Removes the keyword by its length, whatever its case, and leaves the title's own words.
    rest.remove_prefix(std::min(rest.size(), words[0].size()));
    std::string text;
    for (char ch : Trim(rest)) {
      // Tabs count as blanks too: "The", three spaces, "big", a tab and "screen" become "The big
      // screen".
      if (IsSpace(ch) && !text.empty() && text.back() == ' ') continue;
      text.push_back(IsSpace(ch) ? ' ' : ch);
    }
    if (text.empty()) return fail("title needs its words, e.g. title The big screen");
    int characters = 0;
    // Counts code points, not bytes, so a two-byte letter takes one place of the title's limit.
    for (size_t i = 0; i < text.size(); i += NextUtf8(text, i).bytes, ++characters) {
      if (!NextUtf8(text, i).code_point) {
        return fail("title: byte " + ByteName(static_cast<unsigned char>(text[i])) +
                    " is no UTF-8 character: save the file as UTF-8");
      }
    }
    if (characters > kMaxTitleCharacters) {
      return fail("a title has at most " + Num(kMaxTitleCharacters) + " characters, this one " + Num(characters));
    }
    scene.title = std::move(text);
    return true;
  }
  return fail(Quoted(words[0]) + " is not part of a scene header, which reads like " + kHeaderExample);
}

void Parser::Header(int line, string_view text) {
  // The scene before must be finished before first_error is taken below: Finish adds faults of its
  // own and sorts the end of errors_.
  if (!scenes_.empty()) Finish(scenes_.back());
  Pending p;
  p.first_error = errors_.size();
  p.scene.line = line;
  if (scenes_.size() >= static_cast<size_t>(kMaxScenes)) {
    // The scenes past the bound are not looked at: one line says why.
    p.counted = false;
    p.header_ok = false;
    if (!too_many_named_) {
      too_many_named_ = true;
      Fail(line, "a report has at most " + Num(kMaxScenes) + " scenes; this is scene " + Num(kMaxScenes + 1));
    }
    // Kept although it is not counted, so that the lines after this header do not join the caption
    // of the last counted scene.
    scenes_.push_back(std::move(p));
    return;
  }
  // The first ']' ends the header and each ';' ends a clause, so a title can contain neither.
  const size_t close = text.find(']');
  if (close == string_view::npos) {
    Fail(line, std::string("a scene header ends with ']', like ") + kHeaderExample);
    p.header_ok = false;
    // Without its ']' the header still opens a scene, and the lines below it are checked as that
    // scene's caption.
    scenes_.push_back(std::move(p));
    return;
  }
  p.scene.note = std::string(Trim(text.substr(close + 1)));
  bool photo = false, box = false, animations = false, title = false;
  // Leaves out both brackets: in "[photo 3]" the ']' is at 8, and the 7 characters from 1 are
  // "photo 3".
  string_view fields = text.substr(1, close - 1);
  while (true) {
    const size_t semicolon = fields.find(';');
    // A faulty clause does not end the loop, so the faults of the clauses after it are named as
    // well.
    if (!Clause(line, fields.substr(0, semicolon), p, photo, box, animations, title)) p.header_ok = false;
    if (semicolon == string_view::npos) break;
    fields.remove_prefix(semicolon + 1);
  }
  if (!photo) {
    Fail(line, std::string("the scene has no photo: add one, like ") + kHeaderExample);
    p.header_ok = false;
  }
  if (!box) {
    Fail(line, std::string("the scene has no caption box: add one, like ") + kHeaderExample);
    p.header_ok = false;
  }
  scenes_.push_back(std::move(p));
}

// Each caption line's characters: every one the font lacks is named once a
// line, with its column; and the scene's codes.
void Parser::CheckText(Pending& p) {
  ReportScene& s = p.scene;
  const int b = s.caption.box;
  // The column of the frame's right side for text starting at the scene's x. The 0 for a box that
  // is not sound is not used, as such a scene's lines are not measured.
  const int right_frame = p.box_ok ? cd::Frame(cd::kBoxSizes[b - 1][0], 0, s.caption.x, 0).right : 0;
  // Bounded by its own faults: those its lines had when read may lie further down.
  const size_t start = errors_.size();
  for (size_t n = 0; n < p.lines.size() && errors_.size() - start <= static_cast<size_t>(kMaxScriptErrors); ++n) {
    const TextLine& tl = p.lines[n];
    if (n > 0) s.codes.push_back(cd::kLineBreak);
    // Skipped only after the line break is added, so the faulted line still takes up its row in
    // the codes.
    if (tl.faulted) continue;
    const size_t line_start = s.codes.size();
    bool clean = true;
    std::vector<std::string> named;
    int column = 0;
    for (size_t i = 0; i < tl.text.size();) {
      ++column;
      const Utf8Char u = NextUtf8(tl.text, i);
      const string_view bytes = string_view(tl.text).substr(i, u.bytes);
      i += u.bytes;
      // Only ASCII is looked up in the font; any other character, or a byte that is not UTF-8,
      // counts as having no glyph.
      const int g = u.code_point && *u.code_point < 0x80 ? cd::GlyphOfChar(bytes[0]) : -1;
      if (g >= 0) {
        s.codes.push_back(static_cast<uint8_t>(g));
        continue;
      }
      clean = false;
      // Compared by bytes within the line: in "ÉTÉ" the É is named once, at column 1.
      if (std::find(named.begin(), named.end(), bytes) != named.end()) continue;
      named.emplace_back(bytes);
      const std::string at = " at column " + Num(column);
      if (!u.code_point) {
        Fail(tl.line, "byte " + ByteName(static_cast<unsigned char>(bytes[0])) + at +
                          " is no UTF-8 character (the file is in another code page?), and no letter of the "
                          "show's font" +
                          kFontHas);
      } else if (*u.code_point == '\t') {
        Fail(tl.line, "a tab" + at + ": use spaces (each moves the text 5 pixels right)");
      } else {
        const char plain = PlainLetter(*u.code_point);
        Fail(tl.line, CharacterName(bytes, *u.code_point) + at + " has no letter in the show's font" +
                          (plain ? std::string(" (write ") + plain + ")" : std::string()) + kFontHas);
      }
    }
    // The pen moved by the renderer's rules: no glyph pixel of the line may
    // reach the right frame. A line with a character the font lacks is not
    // measured, as its width is not what the author wrote.
    if (!clean || !p.box_ok) continue;
    // The span begins one code before the line because the walk starts at index 1. That extra
    // entry is the line break before it or, for the first line, the entry ahead of the text.
    const std::span<const uint8_t> line_codes(s.codes.data() + line_start - 1, s.codes.size() - line_start + 1);
    cd::WalkPen(line_codes, 1, static_cast<int>(line_codes.size()) - 1, s.caption.x, 0,
                [&](int, int c, int pen_x, int) {
                  const int glyph_reach = cd::GlyphReach(c);
                  const int reach = pen_x + glyph_reach;
                  // The frame's own column is already too far: with the frame at 200, a glyph
                  // reaching 205 is 205 - 200 + 1 = 6 pixels over, as 199 is the last free column.
                  if (glyph_reach < 0 || reach < right_frame) return true;
                  Fail(tl.line, "the line reaches column " + Num(reach) + ", but box " + Num(b) + " at x " +
                                    Num(s.caption.x) + " has its right frame at column " + Num(right_frame) +
                                    ": shorten it by " + Num(reach - right_frame + 1) + " pixel(s)");
                  // Ends the walk, so a line gets at most one fault for its width.
                  return false;
                });
  }
}

// A scene's text is complete: its lines counted and checked, its faults put
// in line order among those its lines had when they were read.
void Parser::Finish(Pending& p) {
  if (!p.counted) return;
  ReportScene& s = p.scene;
  while (!p.lines.empty() && p.lines.back().text.empty() && !p.lines.back().faulted) p.lines.pop_back();
  if (p.box_ok) {
    const int b = s.caption.box;
    const int h = cd::kBoxSizes[b - 1][1];
    const int lines = static_cast<int>(p.lines.size());
    // A box of size h takes h + 1 lines. Blank lines within the caption count; those at its end
    // were dropped above.
    if (lines < 1 || lines > h + 1) {
      Fail(s.line, "box " + Num(b) + " holds 1 to " + Num(h + 1) + " lines of text, the caption has " + Num(lines));
    }
  }
  CheckText(p);
  for (const TextLine& tl : p.lines) s.text.push_back(tl.text);
  // Sorts only from this scene's first fault, leaving those of earlier scenes in place. Being
  // stable, it keeps faults of the same line in the order they were found.
  std::stable_sort(errors_.begin() + static_cast<std::ptrdiff_t>(p.first_error), errors_.end(),
                   [](const ScriptError& a, const ScriptError& b) { return a.line < b.line; });
}

ReportScript Parser::Run(string_view bytes) {
  ReportScript script;
  if (static_cast<int64_t>(bytes.size()) > kMaxScriptBytes) {
    Fail(0, "over " + Num(kMaxScriptBytes) + " bytes, the most a script may have");
    return script;
  }
  // An editor's byte order mark is not text.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const size_t cr = bytes.find('\r');
  // A CR as the very last byte is let through: it ends a script of one line and is removed in the
  // loop below.
  if (bytes.find('\n') == string_view::npos && cr != string_view::npos && cr + 1 < bytes.size()) {
    Fail(0, "the lines end in CR alone, as an old Mac's did: save the file with LF or CR LF line ends");
    return script;
  }
  int number = 0;
  // Stops reading once there are more faults than will be shown; the scene under way is still
  // finished after the loop.
  while (!bytes.empty() && !Full()) {
    ++number;
    const size_t end = bytes.find('\n');
    string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A control character makes the line no text of any kind: it is named,
    // and stands in its caption as a line already found at fault.
    bool control = false;
    int column = 0;
    // Steps by whole characters, so column counts what an editor shows as characters and not
    // bytes. It stops at the first control character, and tabs are passed here.
    for (size_t i = 0; i < line.size() && !control; i += NextUtf8(line, i).bytes) {
      ++column;
      const unsigned char u = static_cast<unsigned char>(line[i]);
      if (u == '\r') {
        Fail(number, "a CR (byte 0x0D) at column " + Num(column) + " inside the line: lines end in LF or CR LF");
        control = true;
      } else if ((u < 0x20 && u != '\t') || u == 0x7F) {
        Fail(number,
             "byte " + ByteName(u) + " at column " + Num(column) + " is a control character: a script is plain text");
        control = true;
      }
    }
    // No caption line starts with '#' or '[' (they have no glyph), so
    // indented comments and headers are theirs too.
    const string_view trimmed = Trim(line);
    // Comes after the control check, so a control character in a comment is a fault too.
    if (!trimmed.empty() && trimmed[0] == '#') continue;
    if (!trimmed.empty() && trimmed[0] == '[') {
      if (control) {
        // A scene begins here, its header not read further.
        if (!scenes_.empty()) Finish(scenes_.back());
        Pending p;
        // The control fault of this header line is already the last in errors_, also after Finish
        // has sorted, so one back makes it this scene's first.
        p.first_error = errors_.size() - 1;
        p.scene.line = number;
        p.header_ok = false;
        p.counted = scenes_.size() < static_cast<size_t>(kMaxScenes);
        scenes_.push_back(std::move(p));
      } else {
        Header(number, trimmed);
      }
      continue;
    }
    if (control) {
      // The empty, faulted entry keeps the line's row in the caption, so that the count of lines
      // stays right.
      if (!scenes_.empty()) scenes_.back().lines.push_back({"", number, true});
      continue;
    }
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    if (scenes_.empty()) {
      if (!Trim(line).empty() && !text_before_named_) {
        text_before_named_ = true;
        Fail(number, std::string("text before the first scene header, which reads like ") + kHeaderExample);
      }
      continue;
    }
    scenes_.back().lines.push_back({std::string(line), number, false});
  }
  // The last scene has no header after it to finish it.
  if (!scenes_.empty()) Finish(scenes_.back());
  // Said only when nothing else is wrong; otherwise the faults already named explain why there is
  // no scene.
  if (scenes_.empty() && errors_.empty()) {
    Fail(0, std::string("no scene: a report has at least one, each a header like ") + kHeaderExample +
                " and its caption's lines");
  }
  for (Pending& p : scenes_) {
    // Only the header decides here: a scene with faults in its text is passed on too, so the
    // caller has to look at the errors before using the script.
    if (p.header_ok) script.scenes.push_back(std::move(p.scene));
  }
  return script;
}

}  // namespace

ReportScript ParseReportScriptScenes(std::string_view bytes, ScriptErrors& errors) {
  errors.clear();
  Parser parser(errors);
  return parser.Run(bytes);
}

void BoundScriptErrors(ScriptErrors& errors) {
  std::stable_sort(errors.begin(), errors.end(), [](const ScriptError& a, const ScriptError& b) {
    return (a.line == 0 ? INT_MAX : a.line) < (b.line == 0 ? INT_MAX : b.line);
  });
  if (errors.size() <= static_cast<size_t>(kMaxScriptErrors)) return;
  errors.resize(kMaxScriptErrors);
  // Added after the cut, so the list ends with kMaxScriptErrors + 1 entries and the line named is
  // that of the last fault kept.
  errors.push_back(
      {0, "more faults follow line " + Num(errors.back().line) + "; these are the first " + Num(kMaxScriptErrors)});
}

std::optional<ReportScript> ParseReportScript(std::string_view bytes, ScriptErrors& errors) {
  ReportScript script = ParseReportScriptScenes(bytes, errors);
  BoundScriptErrors(errors);
  if (!errors.empty()) return std::nullopt;
  return script;
}

}  // namespace kobrix
