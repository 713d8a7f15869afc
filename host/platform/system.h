// The operating system's own calls, one implementation per system
// (posix.cpp, windows.cpp): everything else in the tree stays portable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kobrix::platform {

// Opens a file for reading without ever blocking; only a regular file opens.
// Otherwise nullptr, with the reason ("No such file or directory", "not a
// regular file (a directory)") and, when the open itself failed, its errno.
std::FILE* OpenRegularFile(const std::filesystem::path& path, std::string& reason, int* open_errno = nullptr);
// What stands at a name now, links followed: its kind and its identity (the
// device and inode; on Windows the volume and the file index), which tells
// two names of one file apart from two files. nullopt when nothing is there
// or it cannot be looked at.
struct FileIdentity {
  enum class Kind {
    kFile,
    kDirectory,
    kStream,  // a FIFO, pipe or socket
    kDevice,  // /dev/null, a terminal, NUL: written by everyone, no one's file
  };
  Kind kind = Kind::kFile;
  uint64_t device = 0, index = 0;
  bool SameFile(const FileIdentity& other) const { return device == other.device && index == other.index; }
};
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path);
// Whether the file system takes names in dir whatever their letters' case
// (KOBRIX01.RVX and kobrix01.rvx one file), as Windows' and macOS' do and
// Linux's mostly do not: asked of a name that is there, and where dir holds
// none to ask of, the system's custom.
bool NamesFoldCase(const std::filesystem::path& dir);
// std::fopen for any path, in the system's own spelling of it (wide on Windows).
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);
// Whether the standard error stream is a terminal (or console).
bool StderrIsTerminal();
std::tm LocalTime(std::time_t t);

// The per-user directory the data set goes to and is looked for in:
// $XDG_DATA_HOME/kobrix or ~/.local/share/kobrix; %LOCALAPPDATA%\kobrix on
// Windows. Empty when the environment names none.
std::filesystem::path UserDataDir();
// The user's pictures folder: $XDG_PICTURES_DIR (from the environment or
// user-dirs.dirs, else ~/Pictures); the Pictures known folder on Windows.
// Empty when the system names none.
std::filesystem::path UserPicturesDir();
// How the user's data directory is written in help texts, and why there is
// none.
const char* UserDataDirText();
const char* UserDataDirUnset();
// The per-user settings directory: $XDG_CONFIG_HOME/kobrix or
// ~/.config/kobrix; %APPDATA%\kobrix on Windows. Empty when the environment
// names none.
std::filesystem::path UserConfigDir();

// The program's arguments as UTF-8, as argc and argv (Windows passes them in
// the system's code page; its wide command line has them all).
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;
  int argc() const { return static_cast<int>(text_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};
// A program that runs without a console of its own (a window on Windows)
// writes to the console it was started from, if any, or to the streams it was
// given.
void UseParentConsole();
// Whether stderr goes anywhere a user reads: false for a program started
// from the desktop, where a line would be lost.
bool HasUserStderr();
// Shows text in a box for a user without a console (Windows); no-op elsewhere.
void ShowMessage(const char* title, const std::string& text);

// Asks a question with Yes and No in a box, for a user without a console
// (Windows); true for Yes. Elsewhere false, unasked.
bool AskYesNo(const char* title, const std::string& text);
// Runs the program `name` that lies beside this executable with args and
// returns its exit code (-1 with the reason when it cannot start). A program
// without a console (Windows, started from the desktop) first opens one,
// titled title, for it to write to: it closes when the program ends well, and
// after a failure once the user pressed a key.
int RunBesideInConsole(const std::string& name, const std::vector<std::string>& args, const std::string& title,
                       std::string& error);
// A console program that has its console to itself (Windows: started from
// Explorer or the Start menu) waits at its exit for a key before the console
// closes, so that its last lines can be read. Nothing elsewhere, or started
// from a console, or with its streams redirected.
void HoldOwnConsoleAtExit();

// Runs the program `name` that lies beside this executable (not found on the
// PATH, which could hold another version) with argv[1...], and returns its
// exit code; on POSIX systems this process becomes it. -1 with the reason
// when it cannot start.
int RunProgramBeside(const std::string& name, char** argv, std::string& error);
#ifndef _WIN32
// The folder of this executable with its final '/', where the programs and
// the window's module beside it are looked for; "" with the reason when the
// system cannot tell it.
std::string ProgramFolder(std::string& error);
#endif

// Calls on_end(SIGINT, SIGTERM or SIGHUP) from a signal handler, or on
// Windows from the console's handler thread (Ctrl+C, closing the console,
// logging off: SIGINT). SIGPIPE and SIGXFSZ are ignored (IgnoreWriteSignals),
// and an OutputFile whose write fails for good, its reader gone (EPIPE) or
// the file-size limit reached (EFBIG), calls on_lost: the run cannot go on
// writing it, and ends as for a signal. Both only note it.
void InstallEndHandlers(void (*on_end)(int sig), void (*on_lost)());
// A write into a pipe whose reader quit, or past the file-size limit (ulimit
// -f), fails with EPIPE or EFBIG, a write error like any other, instead of
// ending the program without a word. Nothing to do on Windows.
void IgnoreWriteSignals();

}  // namespace kobrix::platform
