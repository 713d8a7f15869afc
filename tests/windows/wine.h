// Running the Windows build under Wine, and the Linux build beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kobrix::testing {

struct Ran {
  int code = -1;
  std::string out, err;
};

// Why the Windows programs cannot run here ("" when they can).
std::string WineMissing();
// kobrix.exe or kobrix-data.exe of the Windows build.
std::filesystem::path WindowsProgram(const std::string& name);
std::filesystem::path LinuxDataTool();
// The Wine prefix the tests share (scripts/windows makes it).
std::filesystem::path WinePrefix();
// What RunProgram adds to a program's environment under Wine, as
// "NAME=value", for runs started otherwise (the tests' parallel runs).
std::vector<std::string> WineEnvironment();
// Ends the Wine session of the prefix (its server and the programs it keeps,
// such as the desktop's): a new one then starts with the next program's
// environment, its X display among it.
void EndWineSession();
// The Linux path of a Windows one under the prefix ("" if it has none).
std::filesystem::path LinuxPathOf(const std::string& windows_path);

// Runs program (a Linux program, or a .exe under Wine) with args in dir, with
// the extra environment; the args are passed as they are.
Ran RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args, const std::filesystem::path& dir,
        const std::vector<std::string>& env = {});

// A program started in the background under Wine, killed if still running at
// the end. Its stdout and stderr go to child-out.txt and child-err.txt in
// logs, or in dir.
class WineChild {
 public:
  WineChild(const std::filesystem::path& exe, const std::vector<std::string>& args, const std::filesystem::path& dir,
            const std::vector<std::string>& env, const std::filesystem::path& logs = {});
  ~WineChild();
  WineChild(const WineChild&) = delete;
  WineChild& operator=(const WineChild&) = delete;
  // The exit code, or nullopt while it runs after timeout_ms.
  std::optional<int> Wait(int timeout_ms);
  std::string Err() const;

 private:
  int pid_ = -1;
  std::optional<int> code_;
  std::filesystem::path err_;
};

}  // namespace kobrix::testing
