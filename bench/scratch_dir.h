// Temporary directories of the benchmarks, removed when they end: the disk is
// shared, and a benchmark leaves nothing behind.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/data/demo/data_set.h"

namespace kobrix::bench {

struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kobrix-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

// The demo data set, made once per benchmark program.
inline const std::filesystem::path& DemoData() {
  static const ScratchDir dir;
  static const bool made = [] {
    std::string error;
    if (!data::MakeDataSet(dir.path, error)) std::abort();
    return true;
  }();
  (void)made;
  return dir.path;
}

}  // namespace kobrix::bench
