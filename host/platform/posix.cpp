#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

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

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  if (S_ISDIR(st.st_mode)) {
    id.kind = FileIdentity::Kind::kDirectory;
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    id.kind = FileIdentity::Kind::kStream;
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    id.kind = FileIdentity::Kind::kDevice;
  }
  return id;
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path) {
  struct stat st {};
  const std::optional<int> fd = OutputDescriptor(path);
  if (fd ? ::fstat(*fd, &st) != 0 : path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

bool NamesFoldCase(const std::filesystem::path& dir) {
  // A name with a letter, asked for with its letters' case swapped: found as
  // the same file, the system folds case here. Only names whose other
  // spelling is not a file of its own can tell.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) {
#ifdef __APPLE__
    return true;
#else
    return false;
#endif
  }
  std::optional<bool> folds;
  for (int asked = 0; !folds && asked < 64;) {
    const dirent* e = ::readdir(d);
    if (!e) break;
    std::string swapped = e->d_name;
    bool letter = false;
    for (char& c : swapped) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x80 && std::isalpha(u)) {
        c = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
        letter = true;
      }
    }
    if (!letter) continue;
    ++asked;
    struct stat named {};
    struct stat other {};
    if (::lstat((dir / e->d_name).c_str(), &named) != 0) continue;
    if (::lstat((dir / swapped).c_str(), &other) != 0) {
      folds = false;
    } else if (named.st_dev == other.st_dev && named.st_ino == other.st_ino) {
      folds = true;
    }
  }
  ::closedir(d);
#ifdef __APPLE__
  return folds.value_or(true);
#else
  return folds.value_or(false);
#endif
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

std::filesystem::path UserPicturesDir() {
  if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && xdg[0] == '/') return xdg;
  const char* home_env = std::getenv("HOME");
  if (!home_env || !home_env[0]) return {};
  const std::string home = home_env;
  // xdg-user-dirs writes the folders the user chose, in the shell's quoting:
  // XDG_PICTURES_DIR="$HOME/Bilder".
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path dirs =
      (config && config[0] == '/' ? std::filesystem::path(config) : std::filesystem::path(home) / ".config") /
      "user-dirs.dirs";
  if (std::FILE* f = std::fopen(dirs.c_str(), "r")) {
    std::string found;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      std::string_view l(line);
      constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
      if (!l.starts_with(kKey)) continue;
      l.remove_prefix(kKey.size());
      const size_t end = l.find('"');
      if (end == std::string_view::npos) continue;
      l = l.substr(0, end);
      if (l.starts_with("$HOME")) {
        found = home + std::string(l.substr(5));
      } else if (l.starts_with("/")) {
        found = std::string(l);
      }
    }
    std::fclose(f);
    if (!found.empty()) return found;
  }
  return std::filesystem::path(home) / "Pictures";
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

std::string ProgramFolder(std::string& error) {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    error = std::string("cannot find this program: /proc/self/exe: ") + std::strerror(errno);
    return {};
  }
  self.resize(static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1);
}

int RunProgramBeside(const std::string& name, char** argv, std::string& error) {
  const std::string folder = ProgramFolder(error);
  if (folder.empty()) return -1;
  const std::string program = folder + name;
  std::fflush(nullptr);
  execv(program.c_str(), argv);
  error = "cannot start " + program + ": " + std::strerror(errno);
  return -1;
}

bool AskYesNo(const char*, const std::string&) { return false; }

int RunBesideInConsole(const std::string& name, const std::vector<std::string>& args, const std::string&,
                       std::string& error) {
  const std::string folder = ProgramFolder(error);
  if (folder.empty()) return -1;
  std::vector<std::string> argv = {folder + name};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    error = "cannot start " + argv[0];
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void HoldOwnConsoleAtExit() {}

namespace {
void (*g_on_end)(int) = nullptr;
void (*g_on_lost)() = nullptr;
// Set by the end signals and by a lost output: from then on the run is
// ending, and an output waits for a slow reader only so long
// (OutputFile::Write).
volatile std::sig_atomic_t g_signalled = 0;
void OnSignal(int sig) {
  g_signalled = 1;
  g_on_end(sig);
}
// A write that can never succeed: the reader is gone, or the file may not grow.
std::string LostOutput(int error) {
  if (error == EPIPE || error == EFBIG) {
    g_signalled = 1;
    if (g_on_lost) g_on_lost();
  }
  return std::strerror(error);
}
}  // namespace

void IgnoreWriteSignals() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
  sigaction(SIGXFSZ, &sa, nullptr);
}

void InstallEndHandlers(void (*on_end)(int sig), void (*on_lost)()) {
  g_on_end = on_end;
  g_on_lost = on_lost;
  IgnoreWriteSignals();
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

// An output's bytes go to .kobrix-PID-XXXXXX.part beside it: a name of its own
// length, whatever the output's (so any name the file system takes is an
// output's too), with the pid of the process that writes it. While that
// process lives it holds a lock on the file (flock, which the system lets go
// of when the process ends, however it ends), so a later run can tell the
// leftovers of a run killed with SIGKILL from the files of one still going.
constexpr std::string_view kTempPrefix = ".kobrix-";
constexpr std::string_view kTempSuffix = ".part";

// The pid in one of these names, or nullopt for any other name.
std::optional<pid_t> TempFileOwner(std::string_view name) {
  if (name.size() != kTempPrefix.size() + 10 + 1 + 6 + kTempSuffix.size() || !name.starts_with(kTempPrefix) ||
      !name.ends_with(kTempSuffix) || name[kTempPrefix.size() + 10] != '-') {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(kTempPrefix.size(), 10);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return static_cast<pid_t>(std::stoll(std::string(digits)));
}

// Whether the process is there (one of another user is, too).
bool ProcessLives(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

std::mutex g_swept_mutex;
std::set<std::pair<dev_t, ino_t>> g_swept;  // the directories swept by this process

// Removes the temporary files in dir of runs that are gone: their process is
// not there and their lock is free. Once per directory and process, before
// its first output there; a file of a run still going stays whatever befalls
// its pid, as its lock is held.
void SweepLeftovers(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return;
  {
    std::lock_guard lock(g_swept_mutex);
    if (!g_swept.insert({st.st_dev, st.st_ino}).second) return;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const std::optional<pid_t> owner = TempFileOwner(e->d_name);
    if (!owner || *owner == ::getpid() || ProcessLives(*owner)) continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat file {};
    struct stat named {};
    // Locked, it is no leftover; and it goes only if the name is still the file locked.
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == file.st_dev &&
        named.st_ino == file.st_ino) {
      ::unlinkat(dfd, e->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(d);
}

// Makes a temporary file in dir ("" for the current directory), locked; its
// descriptor and name, or -1 with errno.
int MakeTempFile(const std::filesystem::path& dir, std::string& name) {
  char stem[32];
  std::snprintf(stem, sizeof stem, "%.*s%010lld-XXXXXX%.*s", static_cast<int>(kTempPrefix.size()), kTempPrefix.data(),
                static_cast<long long>(::getpid()), static_cast<int>(kTempSuffix.size()), kTempSuffix.data());
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = (dir / stem).string();
    const int fd = ::mkostemps(name.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Another run's sweep has it, and removes it: another name. A file
      // system without locks takes the file unlocked (and no sweep removes it).
      if (errno == EWOULDBLOCK) {
        ::close(fd);
        continue;
      }
      return fd;
    }
    // Locked, but still under its name? A sweep may have removed it before the lock.
    struct stat file {};
    struct stat named {};
    if (::fstat(fd, &file) == 0 && ::lstat(name.c_str(), &named) == 0 && named.st_dev == file.st_dev &&
        named.st_ino == file.st_ino) {
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::optional<int> OutputDescriptor(const std::filesystem::path& path) {
  const std::string& name = path.native();
  if (name == "-" || name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!name.starts_with(prefix)) continue;
    const std::string_view digits = std::string_view(name).substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) break;
    return std::stoi(std::string(digits));
  }
  return std::nullopt;
}

namespace {
std::atomic<bool> g_stdout_taken{false};
}  // namespace

bool StandardOutputTaken() { return g_stdout_taken; }

std::filesystem::path OutputTarget(const std::filesystem::path& path) {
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
  return target;
}

std::string OutputFile::Open(const std::filesystem::path& path, Accepts accepts) {
  Abandon();
  if (path.empty()) return Reason(ENOENT);
  if (accepts == Accepts::kFileOrStream) {
    if (const std::optional<int> n = OutputDescriptor(path)) return OpenDescriptor(*n, path);
  }
  const std::filesystem::path target = OutputTarget(path);
  struct stat st {};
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
  const std::filesystem::path dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  // A name longer than the file system takes is refused now, not at the rename after the run.
  const long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (!exists && name_max > 0 && target.filename().native().size() > static_cast<size_t>(name_max)) {
    return Reason(ENAMETOOLONG);
  }
  SweepLeftovers(dir);
  std::string temp;
  const int fd = MakeTempFile(target.parent_path(), temp);
  if (fd < 0) return Reason(errno);
  ::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode());
  fd_ = fd;
  in_place_ = false;
  final_path_ = target;
  write_path_ = temp;
  return "";
}

std::string OutputFile::OpenDescriptor(int n, const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(n, &st) != 0) return Reason(errno);
  if (S_ISDIR(st.st_mode)) return Reason(EISDIR);
  const int flags = ::fcntl(n, F_GETFL);
  if (flags < 0) return Reason(errno);
  if ((flags & O_ACCMODE) == O_RDONLY) return "open for reading only";
  int fd = -1;
  if (S_ISFIFO(st.st_mode)) {
    // A pipe gets a description of its own, non-blocking as a FIFO's is (Write
    // waits with poll): the one the program was given is shared with the
    // shell and whoever else writes to it, and stays as it is.
    fd = ::open(("/proc/self/fd/" + std::to_string(n)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  // A file is written on from where the descriptor stands, as the shell's >> or > left it.
  if (fd < 0) fd = ::fcntl(n, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return Reason(errno);
  if (n == STDOUT_FILENO) g_stdout_taken = true;
  fd_ = fd;
  in_place_ = true;
  final_path_ = write_path_ = path;
  return "";
}

std::string OutputFile::WriteAt(uint64_t offset, std::span<const unsigned char> bytes) {
  if (fd_ < 0) return Reason(EBADF);
  if (in_place_) return Reason(ESPIPE);
  if (stream_ && std::fflush(stream_) != 0) return Reason(errno);
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return LostOutput(n < 0 ? errno : EIO);
    bytes = bytes.subspan(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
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
    if (n < 0 && errno != EAGAIN && errno != EINTR) return LostOutput(errno);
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
