// The user's pictures folder, where screenshots go when the current directory
// cannot be written: as xdg-user-dirs names it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>

#include "host/platform/system.h"
#include "tests/testing.h"

namespace kobrix::testing {
namespace {

// Sets an environment variable for one scope (unset with nullopt).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the variable changes, since the pointer from getenv may not
    // outlive setenv or unsetenv. A variable that was not set leaves old_ empty, so the destructor
    // unsets it again instead of setting it to "".
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PicturesDir, FromTheEnvironmentThenUserDirsThenHomesPictures) {
  TempDir home;
  const std::string h = home.path().string();
  std::filesystem::create_directories(home / ".config");
  // With XDG_CONFIG_HOME unset, the lookup falls back to .config under the temporary HOME, not the
  // tester's own settings.
  ScopedEnv home_env("HOME", h), config("XDG_CONFIG_HOME", std::nullopt);
  struct Case {
    std::optional<std::string> env;  // XDG_PICTURES_DIR
    std::string user_dirs;           // ~/.config/user-dirs.dirs, "" for none
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, "", h + "/Pictures"},
      {std::nullopt,
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       h + "/Bilder"},
      {std::nullopt, "XDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos"},
      {std::nullopt, "XDG_PICTURES_DIR=broken\n", h + "/Pictures"},
      {"/data/pics", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/data/pics"},
      {"relative", "", h + "/Pictures"},  // XDG folders must be absolute
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // The file of the case before must not leak into one that has none; removing a missing file is
    // no error.
    std::filesystem::remove(home / ".config/user-dirs.dirs");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // lookup.
    if (!c.user_dirs.empty()) std::ofstream(home / ".config/user-dirs.dirs") << c.user_dirs;
    ScopedEnv pictures("XDG_PICTURES_DIR", c.env);
    EXPECT_EQ(platform::UserPicturesDir(), std::filesystem::path(c.want));
  }
  // Destroyed before home_env, so HOME returns to the temporary directory first and then to its
  // original value.
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(platform::UserPicturesDir(), std::filesystem::path());
}

}  // namespace
}  // namespace kobrix::testing
