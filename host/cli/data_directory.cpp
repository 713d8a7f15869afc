#include "host/cli/data_directory.h"

#include <system_error>

#include "host/cli/options.h"

namespace kobrix {

// DIFFERENCE(data-dir-notice): one line before the menu when there is no data
// at all; the show then runs as it would.
std::filesystem::path AbsoluteDir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::absolute(dir, ec).lexically_normal();
  if (ec || shown.empty()) return dir;
  if (shown.has_parent_path() && !shown.has_filename()) shown = shown.parent_path();  // no trailing separator
  return shown;
}

std::string DataDirNotice(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path shown = AbsoluteDir(dir);
  std::string how = "; run with --data DIR, or make a demo set with kobrix-data make DIR";
  if (const std::filesystem::path user = UserDataDir(); !user.empty()) {
    how += " (without DIR it goes to " + user.string() + ", where kobrix looks too)";
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    return "kobrix: no data directory " + shown.string() + how;
  }
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "KOBRIX0" + std::to_string(n) + ".RVX";
    if (std::filesystem::exists(dir / name, ec)) return "";
  }
  return "kobrix: " + shown.string() + " holds none of the data files KOBRIX01.RVX to KOBRIX09.RVX" + how;
}

}  // namespace kobrix
