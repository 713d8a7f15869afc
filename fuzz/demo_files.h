// The demo data set's files in memory, for the targets whose input takes the
// place of one file's records (check, extract): made once per process, and
// nothing of them left on the disk.
#pragma once

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/data_files.h"
#include "fuzz/check_layout.h"
#include "fuzz/fuzz_context.h"
#include "tools/data/demo/data_set.h"

namespace kobrix::fuzz {

inline const std::array<std::vector<uint8_t>, 10>& DemoFiles() {
  static const std::array<std::vector<uint8_t>, 10> files = [] {
    std::array<std::vector<uint8_t>, 10> out;
    const std::filesystem::path dir = Data().path() / "demo";
    std::string error;
    if (!data::MakeDataSet(dir, error)) std::abort();
    for (int n = 1; n <= kDataFileCount; ++n) {
      std::ifstream f(dir / DataFileName(n), std::ios::binary);
      out[n].assign(std::istreambuf_iterator<char>(f), {});
      if (out[n].empty()) std::abort();
    }
    // Kept in memory only: nothing is left behind if a finding ends the process.
    std::filesystem::remove_all(dir);
    return out;
  }();
  return files;
}

// Data file n (chosen by the input's first byte) of the demo set, its bytes
// from the record the second byte names on replaced by the rest of the input
// (so it may also end early or run long). False for an input of under two bytes.
inline bool DemoFileWithInput(const uint8_t* data, size_t size, int& n, std::vector<uint8_t>& bytes) {
  if (size < 2) return false;
  n = CheckFileNumber(data[0]);
  const std::vector<uint8_t>& demo = DemoFiles()[n];
  const auto at = static_cast<size_t>(CheckRecordOffset(n, data[1]));
  bytes.assign(demo.begin(), demo.begin() + static_cast<std::ptrdiff_t>(std::min(at, demo.size())));
  bytes.insert(bytes.end(), data + 2, data + size);
  return true;
}

}  // namespace kobrix::fuzz
