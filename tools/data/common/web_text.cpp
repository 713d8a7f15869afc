#include "tools/data/common/web_text.h"

#include <array>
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

// Bytes that both escapes pass through as they are, by a table: a test a
// byte instead of eight.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<size_t>(c)] = true;
  for (const char c : {'&', '<', '>', '"', '\'', '\\'}) plain[static_cast<uint8_t>(c)] = false;
  return plain;
}();

// The run of plain bytes from s[i] on, appended whole: a page and a manifest
// of thousands of names are mostly such runs.
size_t AppendPlain(std::string& out, std::string_view s, size_t i) {
  size_t end = i;
  while (end < s.size() && kPlain[static_cast<uint8_t>(s[end])]) ++end;
  out.append(s.data() + i, end - i);
  return end;
}

}  // namespace

std::string HtmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    i = AppendPlain(out, s, i);
    if (i == s.size()) break;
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

void AppendJsonString(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    i = AppendPlain(out, s, i);
    if (i == s.size()) break;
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
      std::snprintf(buf, sizeof buf, "\\u%04x", c >= 0x80 ? 0xFFFD : c);
      out += buf;
    }
  }
  out += '"';
}

std::string JsonString(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

}  // namespace kobrix::data
