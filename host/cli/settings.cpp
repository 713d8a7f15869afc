/*
 * Finds the settings file and turns its text into Settings, a list of names and values with their
 * line numbers. ReadSettings checks and loads the file as a whole, then parses it line by line and
 * stops at the first bad line. It judges only the form of a name; whether such an option exists is
 * not asked here.
 */
#include "host/cli/settings.h"

#include <fstream>
#include <sstream>

#include "display/path_text.h"
#include "host/cli/values.h"
#include "host/platform/system.h"

namespace kobrix {
namespace {

// 65536 bytes; a file of exactly that size still passes. The size is compared before the read, so
// that a huge file is not loaded.
constexpr uintmax_t kLongestSettings = 1 << 16;

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::filesystem::path SettingsFile() {
  const std::filesystem::path dir = platform::UserConfigDir();
  // An empty folder stays empty: joined with the name it would become a relative kobrix.conf in
  // the current directory.
  return dir.empty() ? dir : dir / "kobrix.conf";
}

std::string SettingsFileText() {
#ifdef _WIN32
  return "%APPDATA%\\kobrix\\kobrix.conf";
#else
  return "$XDG_CONFIG_HOME/kobrix/kobrix.conf (~/.config/kobrix/kobrix.conf)";
#endif
}

bool ReadSettings(const std::filesystem::path& file, Settings& settings, std::string& error) {
  settings.file = file;
  settings.lines.clear();
  std::error_code ec;
  const std::string shown = PathText(file);
  if (!std::filesystem::exists(file, ec)) return true;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = shown + ": not a file";
    return false;
  }
  if (std::filesystem::file_size(file, ec) > kLongestSettings) {
    error = shown + ": longer than " + std::to_string(kLongestSettings) + " bytes: not a settings file";
    return false;
  }
  // A regular file, checked above: its open does not wait for a writer.
  std::ifstream stream(file, std::ios::binary);
  std::stringstream read;
  read << stream.rdbuf();
  // Tests stream, not read: inserting an empty file sets failbit on read, and an empty file is
  // valid.
  if (!stream) {
    error = shown + ": cannot be read";
    return false;
  }
  std::istringstream in(read.str());
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (number == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#') continue;
    Setting s;
    s.line = number;
    // The first '=' splits the line, so "a = b=c" has the value "b=c". Without one, eq is npos and
    // the whole line is the name.
    const size_t eq = line.find('=');
    s.name = Trimmed(line.substr(0, eq));
    if (eq != std::string::npos) s.value = Trimmed(line.substr(eq + 1));
    if (s.name.starts_with("--")) s.name.erase(0, 2);
    bool word = !s.name.empty();
    for (const char c : s.name) word &= (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!word) {
      error = shown + ":" + std::to_string(number) + ": want 'option = value' with an option's name, not " +
              QuotedValue(line);
      return false;
    }
    // An empty value stands for a name alone, so "loop =" is refused rather than taken for "loop".
    if (eq != std::string::npos && s.value.empty()) {
      error = shown + ":" + std::to_string(number) + ": '" + s.name + " =' has no value";
      return false;
    }
    settings.lines.push_back(std::move(s));
  }
  return true;
}

}  // namespace kobrix
