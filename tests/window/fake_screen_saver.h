// A screen saver of the desktop's on a session bus, as a window asks it to
// hold off (org.freedesktop.ScreenSaver's Inhibit and UnInhibit): the calls
// it got, in order. Kept apart from the tests' own headers, as libdbus's are.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kobrix::testing {

class FakeScreenSaver {
 public:
  // Serves on the bus at address from a thread of its own; started() says whether it could.
  explicit FakeScreenSaver(const std::string& address);
  ~FakeScreenSaver();
  bool started() const;
  // "Inhibit" and "UnInhibit", as they came.
  std::vector<std::string> Calls() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kobrix::testing
