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

}  // namespace kobrix
