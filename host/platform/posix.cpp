#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/platform/output_file.h"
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

std::filesystem::path UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "kobrix";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::filesystem::path(home) / ".config/kobrix";
  return {};
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) : text_(argv, argv + argc) {
  for (std::string& a : text_) pointers_.push_back(a.data());
  pointers_.push_back(nullptr);
}

void UseParentConsole() {}
bool HasUserStderr() { return true; }
void ShowMessage(const char*, const std::string&) {}

int RunProgramBeside(const std::string& name, char** argv, std::string& error) {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    error = std::string("cannot find this program: /proc/self/exe: ") + std::strerror(errno);
    return -1;
  }
  self.resize(static_cast<size_t>(n));
  const std::string program = self.substr(0, self.rfind('/') + 1) + name;
  std::fflush(nullptr);
  execv(program.c_str(), argv);
  error = "cannot start " + program + ": " + std::strerror(errno);
  return -1;
}

namespace {
void (*g_on_end)(int) = nullptr;
// Set by the end signals: from then on the run is ending, and an output
// waits for a slow reader only so long (OutputFile::Write).
volatile std::sig_atomic_t g_signalled = 0;
void OnSignal(int sig) {
  g_signalled = 1;
  g_on_end(sig);
}
}  // namespace

void InstallEndHandlers(void (*on_end)(int sig)) {
  g_on_end = on_end;
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  // No SA_RESTART: a call that waits (a write to a pipe nobody empties)
  // returns, and the run goes on to its end; OutputFile::Write carries on a
  // write to a reader that is still reading.
  sa.sa_flags = 0;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

namespace {

// The mode a file made by open(0666) gets. Read once: umask() can only be
// read by setting it.
mode_t NewFileMode() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

std::string Reason(int error) { return std::strerror(error ? error : EIO); }

// Once an end signal has come, the run is ending: a stream gets this long to
// take each write, and a second signal gives up at once.
constexpr int kEndingWaitMs = 3000;

}  // namespace

std::string OutputFile::Open(const std::filesystem::path& path, Accepts accepts) {
  Abandon();
  if (path.empty()) return Reason(ENOENT);
  // A link stands for the file it names: that file is replaced, not the link.
  std::filesystem::path target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    } else {
      // A link to no file yet: the file is made where it points, as a shell's > makes it.
      for (int hops = 0; hops < 40 && ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(target, ec);
        if (ec) break;
        target = to.is_absolute() ? to : target.parent_path() / to;
      }
    }
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return Reason(EISDIR);
    const bool fifo = S_ISFIFO(st.st_mode);
    if (accepts != Accepts::kFileOrStream || !(fifo || S_ISCHR(st.st_mode))) return "not a regular file";
    // Non-blocking, so a FIFO that nothing reads fails here instead of
    // waiting for a reader that may never come.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fifo && errno == ENXIO ? "a FIFO that nothing reads" : Reason(errno);
    // It stays non-blocking: Write waits for it with poll, which a signal
    // always cuts short.
    fd_ = fd;
    in_place_ = true;
    final_path_ = write_path_ = path;
    return "";
  }
  // A file the user may not write is not replaced behind their back.
  if (exists && ::access(target.c_str(), W_OK) != 0) return Reason(errno);
  std::string temp = (target.parent_path() / (target.filename().string() + ".XXXXXX.part")).string();
  const int fd = ::mkostemps(temp.data(), 5, O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  ::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode());
  fd_ = fd;
  in_place_ = false;
  final_path_ = target;
  write_path_ = temp;
  return "";
}

std::string OutputFile::Write(std::span<const unsigned char> bytes) {
  if (fd_ < 0) return Reason(EBADF);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return Reason(errno);
    const bool ending = g_signalled != 0;
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, ending ? kEndingWaitMs : -1);
    if (r < 0 && errno == EINTR && !ending) continue;  // the end signal: wait, bounded, once more
    if (r < 0) return Reason(errno);
    if (r == 0) return "its reader took nothing for " + std::to_string(kEndingWaitMs / 1000) + " s";
  }
  return "";
}

std::FILE* OutputFile::FdStream(int fd) { return ::fdopen(fd, "wb"); }

std::string OutputFile::Close() {
  int error = 0;
  if (stream_) {
    if (std::fclose(stream_) != 0) error = errno ? errno : EIO;
  } else if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) {
    error = errno;
  }
  stream_ = nullptr;
  fd_ = -1;
  return error ? Reason(error) : "";
}

std::string OutputFile::Sync() {
  if (fd_ < 0) return Reason(EBADF);
  if (stream_ && std::fflush(stream_) != 0) return Reason(errno);
  if (!in_place_ && ::fsync(fd_) != 0) return Reason(errno);
  return "";
}

std::string OutputFile::Commit(bool sync) {
  if (fd_ < 0) return "";
  std::string why;
  if (stream_ && std::fflush(stream_) != 0) why = Reason(errno);
  if (why.empty() && sync && !in_place_ && ::fsync(fd_) != 0) why = Reason(errno);
  const std::string closed = Close();
  if (why.empty()) why = closed;
  if (in_place_) return why;
  if (why.empty() && ::rename(write_path_.c_str(), final_path_.c_str()) != 0) why = Reason(errno);
  if (!why.empty()) {
    ::unlink(write_path_.c_str());
    return why;
  }
  if (sync) {
    // The rename itself reaches the disk with the directory.
    const std::filesystem::path dir = final_path_.parent_path().empty() ? "." : final_path_.parent_path();
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return "";
}

void OutputFile::Abandon() {
  if (fd_ < 0) return;
  Close();
  if (!in_place_) ::unlink(write_path_.c_str());
}

}  // namespace kobrix::platform
