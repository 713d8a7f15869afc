/*
 * Escapes byte strings for HTML and for JSON. Both functions walk the input once, pass printable
 * ASCII through unless it is special to the format, and ask Utf8Sequence about bytes from 0x80 up.
 * A length means the whole sequence is copied; a zero turns that one byte into U+FFFD, and the
 * walk resumes at the next byte.
 */
#include "tools/data/common/web_text.h"

#include <cstdio>

namespace kobrix::data {
namespace {

// Length of the valid UTF-8 sequence at s[i] (of at least two bytes), 0 if none.
size_t Utf8Sequence(std::string_view s, size_t i) {
  const auto c = static_cast<uint8_t>(s[i]);
  // Bytes from 0xF5 up land in the three-byte case here, so the next line has to reject them by
  // value.
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (c >= 0xF5 || n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

std::string HtmlText(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&#39;"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      const size_t n = Utf8Sequence(s, i);
      if (n) {
        out.append(s.substr(i, n));
        // The loop's own ++i steps over the last byte of the sequence.
        i += n - 1;
      } else {
        out += "&#xFFFD;";
      }
    } else {
      out += ' ';
    }
  }
  return out;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0x80 && Utf8Sequence(s, i)) {
      const size_t n = Utf8Sequence(s, i);
      out.append(s.substr(i, n));
      i += n - 1;
    } else {
      char buf[8];
      // The escape takes six characters and a terminator, which fits in eight bytes.
      std::snprintf(buf, sizeof buf, "\\u%04x", c >= 0x80 ? 0xFFFD : c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace kobrix::data
