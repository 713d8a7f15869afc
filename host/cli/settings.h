// The settings file: kobrix.conf in the user's settings folder, "option =
// value" lines with the command line's option names, read by a run in the
// window (headless runs and captures are made by their command line alone,
// so that one can be repeated anywhere). The command line wins over it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kobrix {

struct Setting {
  int line = 0;
  std::string name;
  std::string value;  // "" for an option without a value given as "loop" alone
};

struct Settings {
  std::filesystem::path file;  // as the messages name it
  std::vector<Setting> lines;
};

// $XDG_CONFIG_HOME/kobrix/kobrix.conf (%APPDATA%\kobrix\kobrix.conf on
// Windows); empty when the environment names no settings folder.
std::filesystem::path SettingsFile();
// How --help and the manual page write where it is.
std::string SettingsFileText();

// The file's settings: blank lines and lines starting with # skipped, each
// other "name = value" (or a name alone, for an option without a value).
// A file that is not there holds none. False with "FILE:LINE: why" in error
// for a line that is neither, and for a file that cannot be read.
bool ReadSettings(const std::filesystem::path& file, Settings& settings, std::string& error);

}  // namespace kobrix
