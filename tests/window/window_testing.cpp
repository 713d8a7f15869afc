/*
 * Starts outside programs for tests that need a real X display, drives their windows and measures
 * the sound they record. Child owns one process and keeps its exit status once it has been
 * collected, so that the pid is not signalled or waited for again. RunTool and StartServer are
 * built on it. StartXvfb supplies the display name that WaitForWindowOn searches, and the window
 * id found there is what TypeKey needs.
 */
#include "tests/window/window_testing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "tests/testing.h"

extern char** environ;

namespace kobrix::testing {

using namespace std::chrono_literals;

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "";
  // The bound includes p.size() and a missing colon is clipped to it, so the last entry is tried
  // too: "/bin:/usr/bin" is cut at 0 and 5, and 14 ends the loop.
  for (size_t at = 0; at <= p.size();) {
    const size_t end = std::min(p.find(':', at), p.size());
    if (access((p.substr(at, end - at) + "/" + tool).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
             const std::string& err) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& x) {
      const size_t eq = x.find('=');
      // The name is compared with its "=", so "DISPLAY=:1" replaces an inherited DISPLAY but not a
      // longer name that starts the same way.
      return eq != std::string::npos && var.substr(0, eq + 1) == std::string_view(x).substr(0, eq + 1);
    });
    if (!replaced) envs.emplace_back(*e);
  }
  for (const auto& e : env) envs.push_back(e);
  std::vector<char*> a, v;
  // The arrays borrow the strings' memory, so argv and envs must stay unchanged until the spawn
  // below.
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  for (const auto& s : envs) v.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  v.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), v.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

Child::~Child() {
  // A pid of -1 would make kill signal every process it may reach, and a collected pid may already
  // belong to another process.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Polls every 20 ms and stores the result in status, so a later call returns at once. On timeout
// the child keeps running and status stays empty.
std::optional<int> WaitForChild(pid_t pid, std::optional<int>& status, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!status) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      // Death by a signal is reported the shell's way: SIGKILL, 9, gives 137.
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    } else if (std::chrono::steady_clock::now() > until) {
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  return status;
}

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  if (!started()) return std::nullopt;
  return WaitForChild(pid_, status_, timeout);
}

void Child::Stop() {
  if (!started()) return;
  if (!status_) kill(pid_, SIGTERM);
  // A child that outlasts the five seconds is left to the destructor's SIGKILL.
  Wait(5s);
}

int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Child c(argv, env);
  return c.started() ? c.Wait(30s).value_or(-1) : -1;
}

std::unique_ptr<Child> StartServer(const std::vector<std::string>& argv, std::string& said) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  std::vector<std::string> args = argv;
  for (std::string& arg : args) {
    if (const size_t at = arg.find("{fd}"); at != std::string::npos) {
      // "{fd}" becomes the number of the pipe's write end, which the child inherits under that
      // same number.
      arg = arg.substr(0, at) + std::to_string(fds[1]) + arg.substr(at + 4);
    }
  }
  auto server = std::make_unique<Child>(args, std::vector<std::string>{});
  // Without this close the read below would never see the end of the pipe if the server exits
  // without writing.
  close(fds[1]);
  char buf[512] = {};
  const ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  // Returning here destroys the Child, which kills a server that is still running.
  if (n <= 0) return nullptr;
  said = std::string(buf, strcspn(buf, "\n"));
  return server;
}

std::unique_ptr<Child> StartXvfb(const std::string& screen, std::string& display) {
  // -noreset: an X server otherwise resets when its last client leaves, and a
  // show started during that reset (slow on a busy machine) finds no display.
  std::string number;
  auto xvfb =
      StartServer({"Xvfb", "-displayfd", "{fd}", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, number);
  if (xvfb) display = std::string(1, ':') + std::to_string(std::atoi(number.c_str()));
  return xvfb;
}

std::string WaitForWindowOn(const std::string& display) {
  for (const auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
    const std::string cmd = "DISPLAY=" + display + " xdotool search --onlyvisible --name FaXoN 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char line[64] = {};
      const bool got = fgets(line, sizeof line, p) != nullptr;
      pclose(p);
      if (got) return std::string(line, strcspn(line, "\n"));
    }
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

void TypeKey(const std::string& display, const std::string& window, const std::string& key) {
  // The key is sent without naming a window, so the focus must have arrived first; --sync waits
  // for it.
  EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", window}, {"DISPLAY=" + display}), 0);
  EXPECT_EQ(RunTool({"xdotool", "key", key}, {"DISPLAY=" + display}), 0);
}

double NextAudioRms(const std::filesystem::path& file, double seconds) {
  const auto bytes = [&] {
    std::error_code ec;
    const auto n = std::filesystem::file_size(file, ec);
    return ec ? size_t{0} : static_cast<size_t>(n);
  };
  // Rounded down to four bytes, one pair of 16-bit samples, so that reading never starts inside a
  // sample: 1003 becomes 1000.
  const size_t from = bytes() & ~size_t{3};
  const size_t to = from + (static_cast<size_t>(seconds * 44100) * 4);
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (bytes() < to) {
    // -1 cannot be mistaken for silence, which gives 0.
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(20ms);
  }
  const auto b = ReadFile(file);
  double sum = 0;
  for (size_t i = from; i + 1 < to; i += 2) {
    // Low byte first; the cast restores the sign, so FF FF becomes -1.
    const double v = static_cast<int16_t>(b[i] | b[i + 1] << 8);
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>((to - from) / 2));
}

}  // namespace kobrix::testing
