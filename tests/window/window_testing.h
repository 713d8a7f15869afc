// What the window's end-to-end tests share: child processes, a virtual X
// display of their own, and the show's window on it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kobrix::testing {

// Whether the program is found on the PATH.
bool OnPath(const std::string& tool);

// A child process with extra environment (replacing variables of the same
// name) and its output in files; killed if it still runs when destroyed.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out = "/dev/null",
        const std::string& err = "/dev/null");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit code, or nullopt if it is still running after the timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // Asks it to end (SIGTERM) and waits for it a while.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Waits up to timeout for the child pid to end: its exit code (128 + the
// signal that ended it), also kept in status; nullopt while it runs.
std::optional<int> WaitForChild(pid_t pid, std::optional<int>& status, std::chrono::milliseconds timeout);

// Runs a program to its end (at most 30 s): its exit code, -1 if it did not
// start or end.
int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Starts a server that writes a line to a pipe once it is ready (Xvfb's
// -displayfd, dbus-daemon's --print-address): "{fd}" in its arguments stands
// for the pipe's descriptor. The process, and the line (without its newline)
// in `said`; nullptr if it wrote nothing.
std::unique_ptr<Child> StartServer(const std::vector<std::string>& argv, std::string& said);

// Xvfb on a free display with this screen ("1024x768x24"): the process and
// the display's name (":N") in `display`; nullptr if it did not start.
std::unique_ptr<Child> StartXvfb(const std::string& screen, std::string& display);

// The show's window's id once it is on the display's screen; empty if it is
// not there within 20 s.
std::string WaitForWindowOn(const std::string& display);

// Focuses the window and types the key (xdotool's name) on it.
void TypeKey(const std::string& display, const std::string& window, const std::string& key);

// Root-mean-square of the next samples SDL's disk audio driver writes to file,
// about seconds of them (44100 Hz, 16-bit stereo); -1 if they do not come
// within 10 s.
double NextAudioRms(const std::filesystem::path& file, double seconds);

}  // namespace kobrix::testing
