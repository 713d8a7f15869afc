#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/platform/system.h"

namespace kobrix::platform {

std::FILE* OpenRegularFile(const std::filesystem::path& path, std::string& reason, int* open_errno) {
  // O_NONBLOCK: a FIFO in a file's place must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (open_errno) *open_errno = errno;
    reason = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? "not a regular file (a directory)" : "not a regular file";
  } else if (std::FILE* f = ::fdopen(fd, "rb")) {
    return f;
  } else {
    reason = std::strerror(errno);
  }
  ::close(fd);
  return nullptr;
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::filesystem::path UserDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // XDG base directories must be absolute; a relative one is ignored.
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "kobrix";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::filesystem::path(home) / ".local/share/kobrix";
  return {};
}

const char* UserDataDirText() { return "$XDG_DATA_HOME/kobrix (~/.local/share/kobrix)"; }
const char* UserDataDirUnset() { return "neither XDG_DATA_HOME nor HOME is set"; }

Utf8Arguments::Utf8Arguments(int argc, char** argv) : text_(argv, argv + argc) {
  for (std::string& a : text_) pointers_.push_back(a.data());
  pointers_.push_back(nullptr);
}

void UseParentConsole() {}
bool HasUserStderr() { return true; }
void ShowMessage(const char*, const std::string&) {}

namespace {
void (*g_on_end)(int) = nullptr;
void OnSignal(int sig) { g_on_end(sig); }
}  // namespace

void InstallEndHandlers(void (*on_end)(int sig)) {
  g_on_end = on_end;
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  // Interrupted writes restart, so a signal never cuts a line of the trace.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace kobrix::platform
