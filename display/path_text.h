// Paths as text: kobrix keeps text (the command line, messages) in UTF-8 and
// converts at the path, so a name with non-ASCII characters survives on
// systems whose paths are wide (Windows). On POSIX systems both are the bytes
// as they are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kobrix {

inline std::filesystem::path PathFromText(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathText(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

// Text as a message shows it, for names that come from outside: UTF-8 as it
// is, but the control characters (an escape sequence that would reach the
// terminal, a line break that would split the message's one line; C1 ones
// too) and bytes that are no UTF-8 written as \n, \t, \r or \xNN.
inline std::string ShownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escaped = [&out](unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) {
        escaped(c);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    // The length a lead byte announces, and whether its continuation bytes are there.
    const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool whole = length > 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // U+0080 to U+009F: the C1 controls (CSI among them).
    const bool control = whole && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (!whole || control) {
      for (size_t k = 0; k < (control ? 2 : 1); ++k) escaped(static_cast<unsigned char>(text[i + k]));
      i += control ? 2 : 1;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

// A path as a message names it (see ShownText).
inline std::string ShownPath(const std::filesystem::path& path) { return ShownText(PathText(path)); }

}  // namespace kobrix
