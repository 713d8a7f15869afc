// Windows: wide calls under UTF-8 text, the console a windowed program was
// started from, and the console's control events in place of signals.
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <system_error>

#include "display/path_text.h"
#include "host/platform/output_file.h"
#include "host/platform/system.h"

namespace kobrix::platform {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

bool IsUsable(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

bool g_has_stderr = true;
UINT g_console_code_page = 0;

// UTF-8 on the console while kobrix writes to it; its own code page again after.
void ConsoleInUtf8() {
  g_console_code_page = GetConsoleOutputCP();
  if (!g_console_code_page || g_console_code_page == CP_UTF8) return;
  SetConsoleOutputCP(CP_UTF8);
  std::atexit([] { SetConsoleOutputCP(g_console_code_page); });
}
void (*g_on_end)(int) = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!g_on_end) return FALSE;
  g_on_end(SIGINT);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // Closing the console, logging off or shutting down ends the process as
  // soon as this returns: the run gets the time Windows grants (5 s) to end
  // at its next wait and complete its outputs, and exits itself.
  Sleep(4500);
  return TRUE;
}

}  // namespace

std::FILE* OpenRegularFile(const std::filesystem::path& path, std::string& reason, int* open_errno) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    reason = "not a regular file (a directory)";
    return nullptr;
  }
  const int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    if (open_errno) *open_errno = errno;
    reason = std::strerror(errno);
    return nullptr;
  }
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0) {
    reason = std::strerror(errno);
  } else if ((st.st_mode & _S_IFMT) != _S_IFREG) {
    // A device name (CON, NUL, COM1) opens the device, not a file.
    reason = "not a regular file";
  } else if (std::FILE* f = _fdopen(fd, "rb")) {
    return f;
  } else {
    reason = std::strerror(errno);
  }
  _close(fd);
  return nullptr;
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  return _wfopen(path.c_str(), Wide(mode).c_str());
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

std::filesystem::path UserDataDir() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (!local || !local[0]) return {};
  const std::filesystem::path dir(local);
  return dir.is_absolute() ? dir / "kobrix" : std::filesystem::path();
}

const char* UserDataDirText() { return "%LOCALAPPDATA%\\kobrix"; }
const char* UserDataDirUnset() { return "LOCALAPPDATA is not set"; }

std::filesystem::path UserConfigDir() {
  const wchar_t* roaming = _wgetenv(L"APPDATA");
  if (!roaming || !roaming[0]) return {};
  const std::filesystem::path dir(roaming);
  return dir.is_absolute() ? dir / "kobrix" : std::filesystem::path();
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
  int n = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 0; i < n; ++i) text_.push_back(Utf8(wide[i]));
    LocalFree(wide);
  } else {
    text_.assign(argv, argv + argc);
  }
  for (std::string& a : text_) pointers_.push_back(a.data());
  pointers_.push_back(nullptr);
}

void UseParentConsole() {
  const bool out = IsUsable(STD_OUTPUT_HANDLE);
  const bool err = IsUsable(STD_ERROR_HANDLE);
  // Streams that were handed over (a pipe, a file, a console) are used as
  // they are; the ones missing go to the console of the program that started
  // this one, when there is one. Attached to it, the run also gets its Ctrl+C
  // and its closing.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
    ConsoleInUtf8();
    g_has_stderr = true;
    return;
  }
  if (GetConsoleWindow()) ConsoleInUtf8();
  g_has_stderr = err;
}

bool HasUserStderr() { return g_has_stderr; }

void ShowMessage(const char* title, const std::string& text) {
  MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

namespace {

// One argument as the C runtime's parser reads it back: quoted, with the
// backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(2 * slashes, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

int RunProgramBeside(const std::string& name, char** argv, std::string& error) {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  if (n == 0 || n >= self.size()) {
    error = "cannot find this program's folder";
    return -1;
  }
  self.resize(n);
  const std::wstring program = self.substr(0, self.find_last_of(L"\\/") + 1) + Wide(name) + L".exe";
  std::wstring line = Quoted(program);
  for (char** a = argv + 1; *a; ++a) line += L" " + Quoted(Wide(*a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Streams this program was given (files, pipes) go on to the capture
  // program; otherwise it finds the console it shares with this one.
  if (IsUsable(STD_OUTPUT_HANDLE) && IsUsable(STD_ERROR_HANDLE)) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION pi{};
  std::fflush(nullptr);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    error = "cannot start " + PathText(std::filesystem::path(program)) + " (error " + std::to_string(GetLastError()) + ")";
    return -1;
  }
  // Ctrl+C reaches the capture program through the console they share; it
  // ends its run and this one passes its exit code on.
  SetConsoleCtrlHandler(nullptr, TRUE);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

void InstallEndHandlers(void (*on_end)(int sig)) {
  g_on_end = on_end;
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

// Output files: the bytes go to a file of their own beside the name, which is
// moved over it when complete.

std::string OutputFile::Open(const std::filesystem::path& path, Accepts accepts) {
  Abandon();
  if (path.empty()) return std::strerror(ENOENT);
  struct _stat64 st {};
  const bool exists = _wstat64(path.c_str(), &st) == 0;
  if (exists && (st.st_mode & _S_IFMT) == _S_IFDIR) return std::strerror(EISDIR);
  if (exists && (st.st_mode & _S_IFMT) != _S_IFREG) {
    // A device (NUL, CON) is written in place where a stream will do.
    if (accepts != Accepts::kFileOrStream) return "not a regular file";
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return std::strerror(errno);
    fd_ = fd;
    in_place_ = true;
    final_path_ = write_path_ = path;
    return "";
  }
  // A file the user may not write is not replaced behind their back.
  if (exists && !(st.st_mode & _S_IWRITE)) return std::strerror(EACCES);
  const unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[24];
    swprintf(suffix, 24, L".%06u.part", (seed + attempt * 7919u) % 1000000u);
    std::filesystem::path temp = path;
    temp += suffix;
    const int fd = _wopen(temp.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      fd_ = fd;
      in_place_ = false;
      final_path_ = path;
      write_path_ = temp;
      return "";
    }
    if (errno != EEXIST) return std::strerror(errno);
  }
  return std::strerror(EEXIST);
}

std::string OutputFile::Write(std::span<const unsigned char> bytes) {
  if (fd_ < 0) return std::strerror(EBADF);
  while (!bytes.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size(), 1u << 30));
    const int n = _write(fd_, bytes.data(), chunk);
    if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return "";
}

std::FILE* OutputFile::FdStream(int fd) { return _fdopen(fd, "wb"); }

std::string OutputFile::Close() {
  int error = 0;
  if (stream_) {
    if (std::fclose(stream_) != 0) error = errno ? errno : EIO;
  } else if (fd_ >= 0 && _close(fd_) != 0) {
    error = errno;
  }
  stream_ = nullptr;
  fd_ = -1;
  return error ? std::strerror(error) : "";
}

std::string OutputFile::Sync() {
  if (fd_ < 0) return std::strerror(EBADF);
  if (stream_ && std::fflush(stream_) != 0) return std::strerror(errno ? errno : EIO);
  if (!in_place_ && _commit(fd_) != 0) return std::strerror(errno);
  return "";
}

std::string OutputFile::Commit(bool sync) {
  if (fd_ < 0) return "";
  std::string why;
  if (stream_ && std::fflush(stream_) != 0) why = std::strerror(errno ? errno : EIO);
  if (why.empty() && sync && !in_place_ && _commit(fd_) != 0) why = std::strerror(errno);
  const std::string closed = Close();
  if (why.empty()) why = closed;
  if (in_place_) return why;
  if (why.empty() && !MoveFileExW(write_path_.c_str(), final_path_.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | (sync ? MOVEFILE_WRITE_THROUGH : 0))) {
    why = std::system_category().message(static_cast<int>(GetLastError()));
  }
  if (!why.empty()) _wunlink(write_path_.c_str());
  return why;
}

void OutputFile::Abandon() {
  if (fd_ < 0) return;
  Close();
  if (!in_place_) _wunlink(write_path_.c_str());
}

}  // namespace kobrix::platform
