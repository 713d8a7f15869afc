// Where Ctrl+F5 writes: --screenshot-dir, else the current directory, else
// the user's pictures folder when the current one cannot be written.
#include "host/window/screenshot_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/testing.h"

namespace kobrix::testing {
namespace {

TEST(ScreenshotFolder, TheGivenFolderElseTheCurrentOneElsePicturesKobrix) {
  TempDir dir;
  setenv("XDG_PICTURES_DIR", (dir / "Pictures").c_str(), 1);
  WindowOptions given;
  given.screenshot_dir = dir / "shots";
  given.screenshot_dir_given = true;
  // Given, it is used as it is, even where nothing can be written (the
  // screenshot then fails and says so).
  EXPECT_EQ(ScreenshotFolder(given, "/proc"), dir / "shots");
  const WindowOptions by_default;
  EXPECT_EQ(ScreenshotFolder(by_default, dir.path()), dir.path());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the try left a file behind";
  // /proc takes no new file, even from root.
  EXPECT_EQ(ScreenshotFolder(by_default, "/proc"), dir / "Pictures/kobrix");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Pictures/kobrix"));
  // No pictures folder can be made: the current directory, whose write then fails.
  std::filesystem::remove_all(dir / "Pictures");
  WriteFile(dir / "Pictures", {});
  EXPECT_EQ(ScreenshotFolder(by_default, "/proc"), std::filesystem::path("/proc"));
  unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
}  // namespace kobrix::testing
