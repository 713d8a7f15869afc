/*
 * Picks the data directory for a run without --data and words the one-line notice for a directory
 * that has nothing to play. Both rest on HoldsDataFiles, for which one file of the set is enough,
 * so a partly filled directory counts as found.
 */
#include "host/cli/data_directory.h"

#include <system_error>

#include "assets/data_files.h"
#include "display/path_text.h"
#include "host/platform/system.h"

namespace kobrix {
namespace {

bool HoldsDataFiles(const std::filesystem::path& dir) {
  // exists reports a failure through ec and gives false, so a directory that cannot be read counts
  // as holding nothing instead of throwing.
  std::error_code ec;
  for (int n = 1; n <= kDataFileCount; ++n) {
    if (std::filesystem::exists(dir / DataFileName(n), ec)) return true;
  }
  return false;
}

}  // namespace

std::filesystem::path UserDataDir() { return platform::UserDataDir(); }

std::filesystem::path DefaultDataDir() {
  if (HoldsDataFiles(".")) return ".";
  const std::filesystem::path user = UserDataDir();
  // An empty user joined with a file name would look in the current directory again.
  if (!user.empty() && HoldsDataFiles(user)) return user;
  return ".";
}

// DIFFERENCE(data-dir-notice): one line before the menu when there is no data
// at all; the show then runs as it would.
std::filesystem::path AbsoluteDir(const std::filesystem::path& dir) {
  std::error_code ec;
  // For "/a/d/." lexically_normal gives "/a/d/", whose file name is empty; the step below then
  // cuts it to "/a/d".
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
    how += " (without DIR it goes to " + ShownPath(user) + ", where kobrix looks too)";
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    return "kobrix: no data directory " + ShownPath(shown) + how;
  }
  if (HoldsDataFiles(dir)) return "";
  return "kobrix: " + ShownPath(shown) + " holds none of the data files " + kDataFileRange + how;
}

}  // namespace kobrix
