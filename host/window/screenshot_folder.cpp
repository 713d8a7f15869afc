#include "host/window/screenshot_folder.h"

#include "host/platform/output_file.h"
#include "host/platform/system.h"

namespace kobrix {
namespace {

// Whether a file can be made in dir: tried with a temporary file, at once removed.
bool CanMakeFilesIn(const std::filesystem::path& dir) {
  platform::OutputFile probe;
  if (!probe.Open(dir / "kobrix-screenshot").empty()) return false;
  probe.Abandon();
  return true;
}

}  // namespace

std::filesystem::path ScreenshotFolder(const WindowOptions& options, const std::filesystem::path& current) {
  if (options.screenshot_dir_given) return options.screenshot_dir;
  if (CanMakeFilesIn(current)) return current;
  const std::filesystem::path pictures = platform::UserPicturesDir();
  if (pictures.empty()) return current;
  const std::filesystem::path folder = pictures / "kobrix";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec) ? folder : current;
}

}  // namespace kobrix
