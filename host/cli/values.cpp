/*
 * Turns the text of option values into numbers, times and ranges, and quotes a refused value for
 * its message. The list and clock grammars cut their text with Split, which keeps empty pieces, so
 * a stray separator arrives at the item's own parser as an empty item and is refused there. Digit
 * fields go through ParseUnsigned, while key times and start times share ParseSeconds.
 * ParseKeyScript and ParseFrameSelection fill their result as they go, so after false it may hold
 * the items before the bad one.
 */
#include "host/cli/values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <numeric>

namespace kobrix {

std::string LowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // can have.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

std::string QuotedValue(std::string_view value) {
  // Compared with the output so far, opening quote and escapes included: of 70 plain letters, 60
  // are shown and then the dots, while a value of exactly 60 is shown whole.
  constexpr size_t kShown = 60;
  std::string out = "'";
  for (size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // Cut between characters, never inside one (a UTF-8 continuation byte goes
    // on, but no further than a character can: the bytes need not be UTF-8).
    if (out.size() > kShown && ((c & 0xC0) != 0x80 || out.size() > kShown + 3)) {
      out += "...";
      break;
    }
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}
namespace {

// Gives one piece more than there are separators: "a,,b" yields three, and an empty string yields
// one empty piece.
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

// Sets code to the key's character, or to 0 for a key that has none, so a code of 0 is still a
// success.
bool ParseKeyName(const std::string& name, uint8_t& code) {
  if (name.size() == 1) {
    // Tested before the names and with its case kept, so "F" alone is the letter and not a
    // function key.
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
  // An empty name gets this far too; its name[0] is the terminating zero, so it falls through to
  // false.
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
    int f = 0;
    const auto [p, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), f);
    // The end check refuses "F1x", and the range refuses "F0", "F13" and the negative number that
    // from_chars would read from "F-1".
    if (ec == std::errc() && p == name.data() + name.size() && f >= 1 && f <= 12) {
      code = 0;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseUnsigned(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  // For an unsigned type from_chars takes neither sign nor space and reports overflow. It stops at
  // the first other character, so "12x" fails on the end check, yet value has then become 12:
  // callers must test the result first.
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && p == text.data() + text.size();
}

bool ParseStartPoint(const std::string& text, StartPoint& start, std::string& error) {
  // Built aside, so that start keeps its old value when the text is refused.
  StartPoint p;
  uint64_t n = 0;
  if (text == "closing") {
    p.kind = StartPoint::Kind::Closing;
  } else if (text.starts_with("scene:") && ParseUnsigned(text.substr(6), n) && n >= 1 && n <= 1000) {
    p.kind = StartPoint::Kind::Scene;
    p.scene = static_cast<int>(n);
  } else if (!ParseSeconds(text, p.time)) {
    error = "bad start " + QuotedValue(text) + " (want seconds from 0 to " + std::to_string(kLatestKeySecond) +
            " such as 95.5, scene:N or closing)";
    return false;
  }
  start = p;
  return true;
}

bool ParseSeconds(const std::string& text, Ticks& ticks) {
  const size_t dot = text.find('.');
  // Without a dot the position is npos, and substr then takes the whole text.
  const std::string_view whole = std::string_view(text).substr(0, dot);
  const std::string_view fraction =
      dot == std::string::npos ? std::string_view() : std::string_view(text).substr(dot + 1);
  const auto digits = [](std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Either side of the dot may be empty, so "5." and ".5" pass while "." does not. Nine digits at
  // most keep the sum below far from overflow.
  if (whole.size() + fraction.size() == 0 || !digits(whole) || !digits(fraction) || whole.size() > 9) return false;
  int64_t seconds = 0;
  for (char c : whole) seconds = seconds * 10 + (c - '0');
  // Exact to the tick: the fraction's first nine digits, rounded half up.
  int64_t numerator = 0, denominator = 1;
  for (size_t i = 0; i < fraction.size() && i < 9; ++i) {
    numerator = numerator * 10 + (fraction[i] - '0');
    denominator *= 10;
  }
  // Looks at every digit, also those past the ninth, so that 3600.0000000001 is still over the
  // limit.
  const bool has_fraction = std::any_of(fraction.begin(), fraction.end(), [](char c) { return c != '0'; });
  if (seconds > kLatestKeySecond || (seconds == kLatestKeySecond && has_fraction)) return false;
  // Adding half a unit before the division rounds half up: with T ticks a second, ".5" gives (10T
  // + 10) / 20, which is T/2 + 1/2 rounded down.
  ticks = seconds * kTicksPerSecond + (2 * numerator * kTicksPerSecond + denominator) / (2 * denominator);
  return true;
}

bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>& keys, std::string& error) {
  keys.clear();
  if (script.empty()) return true;
  Ticks previous = 0;
  for (const std::string& item : Split(script, ',')) {
    std::string name = item;
    // An item without a time takes that of the item before it, or 0 for the first: in "a@2,b" both
    // keys come at 2 seconds.
    Ticks when = previous;
    // The last '@' separates the time, so that "@" alone is the key '@'.
    const size_t at = item.rfind('@');
    // With the '@' in first place there is no key name before it, so the item stays whole; "@@5"
    // is the key '@' at 5 seconds.
    if (at != std::string::npos && at > 0) {
      name = item.substr(0, at);
      if (!ParseSeconds(item.substr(at + 1), when)) {
        error = "bad time in key script item " + QuotedValue(item) + " (want plain decimal seconds, 0 to " +
                std::to_string(kLatestKeySecond) + ")";
        return false;
      }
    }
    uint8_t code = 0;
    if (!ParseKeyName(name, code)) {
      error = "unknown key in key script item " + QuotedValue(item);
      return false;
    }
    keys.push_back({when, code});
    previous = when;
  }
  // Times may be given out of order. The sort must be stable, because keys with the same time have
  // to stay in the order they were written.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.time < b.time; });
  return true;
}

bool ParseClock(const std::string& text, Ticks& ticks, std::string& error) {
  // Set ahead of the checks, so that each early return carries it; success clears it again.
  error = "bad clock " + QuotedValue(text) + " (want HH:MM:SS or HH:MM:SS.cc)";
  const auto parts = Split(text, ':');
  if (parts.size() != 3) return false;
  std::string sec = parts[2], hund = "0";
  if (const size_t dot = sec.find('.'); dot != std::string::npos) {
    hund = sec.substr(dot + 1);
    sec = sec.substr(0, dot);
    if (hund.empty() || hund.size() > 2) return false;
    // One digit means tenths: ".5" is 50 hundredths, not 5.
    if (hund.size() == 1) hund += '0';
  }
  uint64_t h, m, s, c;
  if (!ParseUnsigned(parts[0], h) || !ParseUnsigned(parts[1], m) || !ParseUnsigned(sec, s) ||
      !ParseUnsigned(hund, c) || h > 23 || m > 59 || s > 59) {
    return false;
  }
  // 01:02:03.5 is 3723 seconds and 50 hundredths.
  ticks = static_cast<Ticks>(((h * 60 + m) * 60 + s) * kTicksPerSecond + c * kTicksPerHundredth);
  error.clear();
  return true;
}

bool FrameSelection::Contains(uint64_t n) const {
  if (all) return true;
  // Ranges are kept as typed, unsorted and possibly overlapping, so they are tried one by one.
  for (const auto& [a, b] : ranges) {
    if (n >= a && n <= b) return true;
  }
  return false;
}

bool ParseFrameSelection(const std::string& text, FrameSelection& selection, std::string& error) {
  selection = {};
  for (const std::string& item : Split(text, ',')) {
    if (item == "all") {
      // The flag joins the ranges instead of replacing them; "all" may stand anywhere in the list.
      selection.all = true;
      continue;
    }
    uint64_t a, b;
    // Splits at the first dash. "5-" and "1-2-3" fail because ParseUnsigned refuses the second
    // half.
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      if (!ParseUnsigned(item, a)) {
        error = "bad frame number " + QuotedValue(item) + " in --dump-frames";
        return false;
      }
      b = a;
    } else if (!ParseUnsigned(std::string_view(item).substr(0, dash), a) ||
               !ParseUnsigned(std::string_view(item).substr(dash + 1), b) || b < a) {
      error = "bad frame range " + QuotedValue(item) + " in --dump-frames";
      return false;
    }
    selection.ranges.emplace_back(a, b);
  }
  return true;
}

// Brings the three notations to one fraction n/d, then checks the range and reduces it; num and
// den are written only on success.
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
    // One factor of ten for each decimal: "59.94" becomes 5994/100, reduced below to 2997/50.
    for (size_t i = 0; i < part.size(); ++i) d *= 10;
    n = w * d + p;
  } else if (!ParseUnsigned(text, n)) {
    return false;
  }
  // Compares by multiplying, so nothing is rounded. As d is at most 1000000 in each branch, n is
  // at most 1000000000 from here on and both casts fit an int.
  if (n < d || n > 1000 * d) return false;
  const uint64_t g = std::gcd(n, d);
  num = static_cast<int>(n / g);
  den = static_cast<int>(d / g);
  return true;
}

// The sides are compared as 64-bit numbers before they are narrowed, so a huge one cannot wrap
// into the range. The bounds must not be negative, since the cast would make them enormous.
bool ParseSize(std::string_view text, int min_w, int min_h, int max_w, int max_h, bool even, int& w, int& h) {
  const size_t x = text.find('x');
  uint64_t width = 0, height = 0;
  if (x == std::string_view::npos || !ParseUnsigned(text.substr(0, x), width) ||
      !ParseUnsigned(text.substr(x + 1), height) || width < static_cast<uint64_t>(min_w) ||
      height < static_cast<uint64_t>(min_h) || width > static_cast<uint64_t>(max_w) ||
      height > static_cast<uint64_t>(max_h) || (even && (width % 2 || height % 2))) {
    return false;
  }
  w = static_cast<int>(width);
  h = static_cast<int>(height);
  return true;
}

}  // namespace kobrix
