// Shared test fixtures: a fresh machine on the headless host, temporary
// directories, small file helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/trace.h"
#include "host/run/virtual_host.h"
#include "show/machine.h"

namespace kobrix::testing {

// A directory under the system's temp dir, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A small filesystem of its own (a tmpfs mount, where the machine lets the
// tests mount one), for a full disk: mounted() says whether it is there.
class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& file);

// A machine on a headless host with an in-memory trace.
struct Rig {
  // The music is silent unless a backend is given.
  explicit Rig(std::vector<ScriptedKey> keys = {}, Ticks clock = 0, std::filesystem::path data = ".",
               MusicBackend* music = nullptr);
  HeadlessHost host;
  Trace trace;
  SilentMusic silent;
  Machine m;

  std::vector<std::string> TraceLines() const;
  // Trace lines whose second field is the given event name.
  std::vector<std::string> Events(const std::string& name) const;
};

std::vector<ScriptedKey> Keys(const std::string& script);

// The kobrix program of this build and the source tree; the environment
// variables KOBRIX_BINARY and KOBRIX_SOURCE_DIR override them.
std::filesystem::path KobrixBinary();
std::filesystem::path SourceDir();

}  // namespace kobrix::testing

namespace kobrix::testing {

// A virtual-clock host that keeps the colour table of every frame shown.
class RecordingHost final : public Host {
 public:
  Ticks Now() override { return now_; }
  void SleepUntil(Ticks t) override { now_ = std::max(now_, t); }
  void Present(const FrameView& f) override { colours.emplace_back(); std::copy(f.colours.begin(), f.colours.end(), colours.back().begin()); }
  std::optional<uint8_t> TakeArrivedKey() override { return std::nullopt; }
  Ticks NextKeyTime() override { return kNoMoreKeys; }
  Ticks TimeOfDay() override { return now_; }
  std::vector<Palette> colours;

 private:
  Ticks now_ = 0;
};

}  // namespace kobrix::testing
