// The operating system's own calls, one implementation per system
// (posix.cpp, windows.cpp): everything else in the tree stays portable.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace kobrix::platform {

// Opens a file for reading without ever blocking; only a regular file opens.
// Otherwise nullptr, with the reason ("No such file or directory", "not a
// regular file (a directory)") and, when the open itself failed, its errno.
std::FILE* OpenRegularFile(const std::filesystem::path& path, std::string& reason, int* open_errno = nullptr);
// std::fopen for any path, in the system's own spelling of it (wide on Windows).
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);
// Whether the standard error stream is a terminal (or console).
bool StderrIsTerminal();
std::tm LocalTime(std::time_t t);

// The per-user directory the data set goes to and is looked for in:
// $XDG_DATA_HOME/kobrix or ~/.local/share/kobrix; %LOCALAPPDATA%\kobrix on
// Windows. Empty when the environment names none.
std::filesystem::path UserDataDir();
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

// Runs the program `name` that lies beside this executable (not found on the
// PATH, which could hold another version) with argv[1...], and returns its
// exit code; on POSIX systems this process becomes it. -1 with the reason
// when it cannot start.
int RunProgramBeside(const std::string& name, char** argv, std::string& error);

// Calls on_end(SIGINT or SIGTERM) from a signal handler, or on Windows from
// the console's handler thread (Ctrl+C, closing the console, logging off:
// SIGINT). on_end only notes it.
void InstallEndHandlers(void (*on_end)(int sig));

}  // namespace kobrix::platform
