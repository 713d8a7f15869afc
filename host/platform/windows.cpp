// Windows: wide calls under UTF-8 text, the console a windowed program was
// started from, and the console's control events in place of signals.
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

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
void (*g_on_lost)() = nullptr;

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

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  const std::optional<int> fd = OutputDescriptor(path);
  // No access asked for: only the file's information is read. A directory
  // opens only with backup semantics.
  const HANDLE h = fd ? reinterpret_cast<HANDLE>(_get_osfhandle(*fd))
                      : CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return std::nullopt;
  FileIdentity id;
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_CHAR) id.kind = FileIdentity::Kind::kDevice;
  if (type == FILE_TYPE_PIPE) id.kind = FileIdentity::Kind::kStream;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  if (!fd) CloseHandle(h);
  if (known) {
    id.device = info.dwVolumeSerialNumber;
    id.index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) id.kind = FileIdentity::Kind::kDirectory;
  } else if (id.kind == FileIdentity::Kind::kFile) {
    return std::nullopt;
  }
  return id;
}

// Windows' file systems take names whatever their case (a folder made
// case-sensitive for Linux programs is the rare exception).
bool NamesFoldCase(const std::filesystem::path&) { return true; }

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

std::filesystem::path UserPicturesDir() {
  PWSTR path = nullptr;
  std::filesystem::path dir;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) dir = path;
  CoTaskMemFree(path);
  return dir.is_absolute() ? dir : std::filesystem::path();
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

// A program in this program's folder, and its command line: its path and the
// arguments, each quoted.
struct ProgramBeside {
  std::wstring path, line;
};

bool FindProgramBeside(const std::string& name, const std::vector<std::string>& args, ProgramBeside& found,
                       std::string& error) {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  if (n == 0 || n >= self.size()) {
    error = "cannot find this program's folder";
    return false;
  }
  self.resize(n);
  found.path = self.substr(0, self.find_last_of(L"\\/") + 1) + Wide(name) + L".exe";
  found.line = Quoted(found.path);
  for (const std::string& a : args) found.line += L" " + Quoted(Wide(a));
  return true;
}

// The error of a CreateProcessW that failed just before.
std::string CannotStart(const std::wstring& program) {
  const DWORD code = GetLastError();
  return "cannot start " + PathText(std::filesystem::path(program)) + " (error " + std::to_string(code) + ")";
}

}  // namespace

int RunProgramBeside(const std::string& name, char** argv, std::string& error) {
  std::vector<std::string> args;
  for (char** a = argv + 1; *a; ++a) args.emplace_back(*a);
  ProgramBeside program;
  if (!FindProgramBeside(name, args, program, error)) return -1;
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
  if (!CreateProcessW(program.path.c_str(), program.line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    error = CannotStart(program.path);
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

namespace {

void WriteToConsole(HANDLE out, const std::string& text) {
  const std::wstring wide = Wide(text);
  DWORD written = 0;
  WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// Waits for a key pressed in the console (a key's release or the mouse do not count).
void WaitForKey(HANDLE in) {
  FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD r{};
    DWORD n = 0;
    if (!ReadConsoleInputW(in, &r, 1, &n) || n == 0) return;
    if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) return;
  }
}

HANDLE g_held_in = INVALID_HANDLE_VALUE, g_held_out = INVALID_HANDLE_VALUE;

}  // namespace

bool AskYesNo(const char* title, const std::string& text) {
  return MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) ==
         IDYES;
}

int RunBesideInConsole(const std::string& name, const std::vector<std::string>& args, const std::string& title,
                       std::string& error) {
  ProgramBeside program;
  if (!FindProgramBeside(name, args, program, error)) return -1;
  // A console of its own for a program started from the desktop; one it has
  // already is used as it is.
  const bool opened = !GetConsoleWindow() && AllocConsole();
  if (opened) {
    SetConsoleTitleW(Wide(title).c_str());
    SetConsoleOutputCP(CP_UTF8);
  }
  // The console's own input and screen, handed to the program as its streams.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                OPEN_EXISTING, 0, nullptr);
  const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  std::fflush(nullptr);
  int code = -1;
  if (!CreateProcessW(program.path.c_str(), program.line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    error = CannotStart(program.path);
  } else {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD exit_code = 1;
    GetExitCodeProcess(pi.hProcess, &exit_code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    code = static_cast<int>(exit_code);
  }
  if (opened && code != 0 && out != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE) {
    // What went wrong stays on the screen until it has been read.
    WriteToConsole(out, code < 0 ? "\r\n" + error + "\r\n" : "");
    WriteToConsole(out, "\r\nPress a key to close this window.\r\n");
    WaitForKey(in);
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (opened) FreeConsole();
  return code;
}

void HoldOwnConsoleAtExit() {
  // Started from a console (cmd.exe shares it) or by kobrix, the console outlives this program.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode) || !GetConsoleMode(out, &mode)) return;  // redirected
  // The console is this program's own: it shows the paths as UTF-8 is written.
  SetConsoleOutputCP(CP_UTF8);
  g_held_in = in;
  g_held_out = out;
  std::atexit([] {
    std::fflush(nullptr);
    WriteToConsole(g_held_out, "\r\nPress a key to close this window.\r\n");
    WaitForKey(g_held_in);
  });
}

void IgnoreWriteSignals() {}

void InstallEndHandlers(void (*on_end)(int sig), void (*on_lost)()) {
  g_on_end = on_end;
  g_on_lost = on_lost;
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

// Output files: the bytes go to a file of their own beside the name, which is
// moved over it when complete.

std::filesystem::path OutputTarget(const std::filesystem::path& path) { return path; }

namespace {

// The device a name stands for, or nullopt: CON, PRN, AUX, NUL, COM0 to COM9
// and LPT0 to LPT9 (with the superscript digits too), CONIN$ and CONOUT$, in
// any case, with any extension and spaces before it.
std::optional<std::string> DeviceName(const std::filesystem::path& path) {
  std::wstring base = path.filename().native();
  base = base.substr(0, base.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  const bool named =
      base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" || base == L"CONOUT$";
  const bool port =
      base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
      ((base[3] >= L'0' && base[3] <= L'9') || base[3] == L'\u00B9' || base[3] == L'\u00B2' || base[3] == L'\u00B3');
  if (!named && !port) return std::nullopt;
  return Utf8(base.c_str());
}

// An output's bytes go to .kobrix-PID-NNNNNN.part beside it: a name of its
// own length, with the id of the process that writes it. While that process
// lives it holds the file open, which keeps others from removing it; a later
// run removes those of processes that are gone (see SweepLeftovers).
constexpr const wchar_t* kTempPrefix = L".kobrix-";
constexpr const wchar_t* kTempSuffix = L".part";

bool ProcessLives(DWORD pid) {
  const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  // One that cannot be asked is there.
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool lives = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return lives;
}

std::mutex g_swept_mutex;
std::set<std::wstring> g_swept;  // the folders swept by this process

// Removes the temporary files in dir of processes that are gone, once per
// folder and process, before its first output there. A file still open (its
// process lives under another id) is not removed: it was opened without
// sharing its deletion.
void SweepLeftovers(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(dir.empty() ? "." : dir, ec);
  if (ec) return;
  {
    std::lock_guard lock(g_swept_mutex);
    if (!g_swept.insert(folder.native()).second) return;
  }
  const size_t prefix = std::wcslen(kTempPrefix), suffix = std::wcslen(kTempSuffix);
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::wstring name = e.path().filename().native();
    if (name.size() != prefix + 10 + 1 + 6 + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kTempSuffix) != 0 || name[prefix + 10] != L'-' ||
        name.find_first_not_of(L"0123456789", prefix) != prefix + 10) {
      continue;
    }
    const DWORD pid = static_cast<DWORD>(std::wcstoul(name.substr(prefix, 10).c_str(), nullptr, 10));
    if (pid == GetCurrentProcessId() || ProcessLives(pid)) continue;
    _wunlink(e.path().c_str());
  }
}

}  // namespace

std::optional<int> OutputDescriptor(const std::filesystem::path& path) {
  if (path.native() == L"-") return 1;
  return std::nullopt;
}

namespace {
bool g_stdout_taken = false;
}  // namespace

bool StandardOutputTaken() { return g_stdout_taken; }

std::string OutputFile::OpenDescriptor(int n, const std::filesystem::path& path) {
  const int fd = _dup(n);
  if (fd < 0) return std::strerror(errno);
  _setmode(fd, _O_BINARY);
  if (n == 1) g_stdout_taken = true;
  fd_ = fd;
  in_place_ = true;
  final_path_ = write_path_ = path;
  return "";
}

std::string OutputFile::WriteAt(uint64_t offset, std::span<const unsigned char> bytes) {
  if (fd_ < 0) return std::strerror(EBADF);
  if (in_place_) return std::strerror(ESPIPE);
  if (stream_ && std::fflush(stream_) != 0) return std::strerror(errno ? errno : EIO);
  const __int64 end = _lseeki64(fd_, 0, SEEK_END);
  if (end < 0 || _lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) return std::strerror(errno);
  std::string why = Write(bytes);
  if (_lseeki64(fd_, end, SEEK_SET) < 0 && why.empty()) why = std::strerror(errno);
  return why;
}

std::string OutputFile::Open(const std::filesystem::path& path, Accepts accepts) {
  Abandon();
  if (path.empty()) return std::strerror(ENOENT);
  if (accepts == Accepts::kFileOrStream) {
    if (const std::optional<int> n = OutputDescriptor(path)) return OpenDescriptor(*n, path);
  }
  // In any folder and with any extension, NUL, CON or AUX.txt names a device,
  // never a file. Where a stream will do, the two that a user names on
  // purpose are written in place: NUL (nothing kept) and the console.
  if (const std::optional<std::string> device = DeviceName(path)) {
    const std::string refusal = *device + " is a device on Windows, not a file";
    if (accepts != Accepts::kFileOrStream || (*device != "NUL" && *device != "CON" && *device != "CONOUT$")) {
      return refusal;
    }
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return refusal + " (" + std::strerror(errno) + ")";
    fd_ = fd;
    in_place_ = true;
    final_path_ = write_path_ = path;
    return "";
  }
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
  SweepLeftovers(path.parent_path());
  const unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[40];
    swprintf(name, 40, L"%ls%010lu-%06u%ls", kTempPrefix, static_cast<unsigned long>(GetCurrentProcessId()),
             (seed + attempt * 7919u) % 1000000u, kTempSuffix);
    const std::filesystem::path temp = path.parent_path() / name;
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
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      // A pipe whose reader is gone takes nothing more: the run ends.
      if (error == EPIPE && g_on_lost) g_on_lost();
      return std::strerror(error);
    }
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
