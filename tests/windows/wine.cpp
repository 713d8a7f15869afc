/*
 * Runs Linux programs and, through wine, Windows ones as child processes, and gives back their
 * exit codes and output. RunProgram and WineChild both start them with Spawn, which sends stdout
 * and stderr to files; WaitForChild collects the code and ReadText reads the files. RunProgram
 * waits for the end, while WineChild leaves its program running beside the caller.
 */
#include "tests/windows/wine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "tests/testing.h"
#include "tests/window/window_testing.h"

namespace kobrix::testing {
namespace {

std::string ReadText(const std::filesystem::path& file) {
  // A file that cannot be opened reads as "", as when the child ended before it made its output
  // files.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts program in dir with stdout and stderr into the files; the pid.
int Spawn(const std::filesystem::path& program, const std::vector<std::string>& args, const std::filesystem::path& dir,
          const std::vector<std::string>& env, const std::filesystem::path& out, const std::filesystem::path& err) {
  std::vector<std::string> argv;
  if (program.extension() == ".exe") argv.push_back("wine");
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a;
  // The pointers lead into argv's own strings, so argv must not change from here on.
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  const std::string prefix = WinePrefix().string();
  const pid_t pid = fork();
  // Also returns -1 when fork fails, so callers test for pid > 0.
  if (pid != 0) return pid;
  // The child: only calls that are safe after fork.
  if (chdir(dir.c_str()) != 0) _exit(126);
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = open("/dev/null", O_RDONLY);
  // The parent sees a failed setup as exit code 126, and a program that could not be executed as
  // 127.
  if (o < 0 || e < 0 || in < 0) _exit(126);
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  // A prefix without .NET or the HTML engine offers to install them, in a window.
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  // Comes after the defaults, so a caller's WINEDLLOVERRIDES replaces the one above. putenv keeps
  // the pointer, which stays valid in the child until execvp.
  for (const std::string& v : env) putenv(const_cast<char*>(v.c_str()));
  execvp(a[0], a.data());
  _exit(127);
}

}  // namespace

std::filesystem::path WindowsProgram(const std::string& name) {
  const char* dir = std::getenv("KOBRIX_WINDOWS_BUILD");
  return std::filesystem::path(dir ? dir : KOBRIX_WINDOWS_BUILD) / (name + ".exe");
}

std::filesystem::path LinuxDataTool() { return KOBRIX_DATA_TOOL; }

std::filesystem::path WinePrefix() {
  const char* prefix = std::getenv("KOBRIX_WINEPREFIX");
  return prefix ? std::filesystem::path(prefix) : SourceDir() / "build/windows/wine";
}

std::vector<std::string> WineEnvironment() {
  // The same three settings as in Spawn; change both together.
  return {"WINEPREFIX=" + WinePrefix().string(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

void EndWineSession() {
  RunProgram("wineserver", {"-k"}, ".");
  // -k only tells the server to end; without the wait the next program could still meet the old
  // session.
  RunProgram("wineserver", {"-w"}, ".");
}

std::filesystem::path LinuxPathOf(const std::string& windows_path) {
  const Ran r = RunProgram("winepath", {"-u", windows_path}, ".");
  return r.code == 0 ? std::filesystem::path(r.out.substr(0, r.out.find('\n'))) : std::filesystem::path();
}

std::string WineMissing() {
  if (!OnPath("wine")) return "no wine (Debian's wine64); scripts/windows installs it";
  std::error_code ec;
  // If this time cannot be read, ec stays set and the age check below is skipped.
  const auto linux_time = std::filesystem::last_write_time(KobrixBinary(), ec);
  for (const char* name : {"kobrix", "kobrix-data"}) {
    const std::filesystem::path exe = WindowsProgram(name);
    if (!std::filesystem::exists(exe)) return "no " + exe.string() + "; scripts/windows builds it";
    // A comparison with programs of an older tree would fail for no fault of theirs.
    if (!ec && std::filesystem::last_write_time(exe, ec) < linux_time) {
      return exe.string() + " is older than this build's kobrix; scripts/windows brings it up to date";
    }
  }
  return "";
}

Ran RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args, const std::filesystem::path& dir,
        const std::vector<std::string>& env) {
  TempDir io;
  Ran r;
  const int pid = Spawn(program, args, dir, env, io / "out", io / "err");
  std::optional<int> code;
  if (pid > 0 && !WaitForChild(pid, code, std::chrono::minutes(2))) {
    kill(pid, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie.
    waitpid(pid, nullptr, 0);
  }
  // Still empty after a failed fork or the timeout, which gives -1.
  r.code = code.value_or(-1);
  r.out = ReadText(io / "out");
  r.err = ReadText(io / "err");
  // Windows' text streams end their lines with CR LF.
  if (program.extension() == ".exe") {
    // Drops every CR, not just those before LF. Programs started as "wine" have no .exe extension
    // here, so their callers strip it themselves.
    for (std::string* s : {&r.out, &r.err}) std::erase(*s, '\r');
  }
  return r;
}

WineChild::WineChild(const std::filesystem::path& exe, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const std::vector<std::string>& env,
                     const std::filesystem::path& logs)
    : err_((logs.empty() ? dir : logs) / "child-err.txt") {
  pid_ = Spawn(exe, args, dir, env, (logs.empty() ? dir : logs) / "child-out.txt", err_);
}

WineChild::~WineChild() {
  // Once code_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !code_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> WineChild::Wait(int timeout_ms) {
  return WaitForChild(pid_, code_, std::chrono::milliseconds(timeout_ms));
}

std::string WineChild::Err() const { return ReadText(err_); }

}  // namespace kobrix::testing
