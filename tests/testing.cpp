/*
 * Gives the test programs their temporary directories, file helpers, key scripts and a ready Rig.
 * A Rig's machine refers to the host, trace and silent music beside it, so those members are
 * declared before it and outlive it. SmallDisk mounts over a TempDir, and KobrixBinary and
 * SourceDir read variables that a static initialiser here fills in.
 */
#include "tests/testing.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/cli/values.h"

namespace kobrix::testing {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the path is taken from the buffer afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "kobrix-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

SmallDisk::SmallDisk(size_t bytes) {
  const std::string size = "size=" + std::to_string(bytes);
  // If the mount is refused, path() is still a plain directory without the size limit, so tests
  // must check mounted() first.
  mounted_ = mount("kobrix-test", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // Runs before dir_ is destroyed, so the mount is detached, even with files open, before its
  // directory is removed.
  if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> ReadFile(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

Rig::Rig(std::vector<ScriptedKey> keys, Ticks clock, std::filesystem::path data, MusicBackend* music)
    : host(std::move(keys), clock), m(host, &trace, std::move(data), music ? *music : silent) {
  trace.OpenInMemory();
  // Every frame of every run in the tests, in every build, is checked against
  // the change marks by content.
  m.display.set_check_marks(true);
}

std::vector<std::string> Rig::TraceLines() const {
  std::vector<std::string> out;
  std::istringstream in(trace.lines());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> Rig::Events(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& line : TraceLines()) {
    const size_t sp = line.find(' ');
    // The name must be followed by a space or the line's end, so "key" does not match an event
    // called "keys".
    if (line.compare(sp + 1, name.size(), name) == 0 &&
        (line.size() == sp + 1 + name.size() || line[sp + 1 + name.size()] == ' ')) {
      out.push_back(line);
    }
  }
  return out;
}

namespace {

// Test programs run from ctest or by hand find the program and the sources
// through the environment; fill it in when the caller did not.
[[maybe_unused]] const bool environment_set = [] {
  // The final 0 keeps a value that is already set.
  setenv("KOBRIX_BINARY", KOBRIX_BINARY_PATH, 0);
  setenv("KOBRIX_SOURCE_DIR", KOBRIX_SOURCE_PATH, 0);
  return true;
}();

}  // namespace

std::filesystem::path KobrixBinary() {
  const char* env = std::getenv("KOBRIX_BINARY");
  return env && *env ? env : KOBRIX_BINARY_PATH;
}

std::filesystem::path SourceDir() {
  const char* env = std::getenv("KOBRIX_SOURCE_DIR");
  return env && *env ? env : KOBRIX_SOURCE_PATH;
}

std::vector<ScriptedKey> Keys(const std::string& script) {
  std::vector<ScriptedKey> keys;
  std::string error;
  if (!ParseKeyScript(script, keys, error)) ADD_FAILURE() << error;
  return keys;
}

}  // namespace kobrix::testing
