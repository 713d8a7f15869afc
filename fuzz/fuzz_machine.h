// What the fuzz targets share: a data directory whose file holds the input at
// the offset the show reads it from, and a fresh machine per input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "host/headless_host.h"
#include "show/machine.h"

namespace kobrix::fuzz {

// A directory of its own for the life of the process: under TMPDIR when it is
// set, else in /dev/shm when the system has it.
class DataDir {
 public:
  DataDir();
  ~DataDir();
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

  // The file holds a hole (zeros) up to offset, then the bytes, and ends there.
  void Write(const char* name, int64_t offset, std::span<const uint8_t> bytes);

 private:
  std::filesystem::path path_;
};

// The directory of this fuzz target's process.
DataDir& Data();

// A machine as the show has it when its readers run: headless, silent, the
// OffscreenBuffer allocated. One per process: making its buffers anew for
// each input would cost more than the reader, so Fresh() clears everything a
// reader can see instead, and an input does the same whatever ran before.
struct FuzzMachine {
  HeadlessHost host{{}, 0};
  SilentMusic silent;
  Machine m;

  static Machine& Fresh();

 private:
  FuzzMachine();
};

}  // namespace kobrix::fuzz
