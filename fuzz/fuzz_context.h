// What the fuzz targets share: a data directory whose file holds the input at
// the offset the show reads it from, and a fresh reader context per input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "assets/asset_context.h"
#include "host/run/virtual_host.h"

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

// What the readers work on, as the show has it when they run: headless, the
// OffscreenBuffer allocated. One per process: making its buffers anew for each
// input would cost more than the reader, so Fresh() clears everything a reader
// can see instead, and an input does the same whatever ran before.
class FuzzContext {
 public:
  static AssetContext& Fresh();

 private:
  FuzzContext();
  HeadlessHost host_{{}, 0};
  AssetContext c_;
};

}  // namespace kobrix::fuzz
