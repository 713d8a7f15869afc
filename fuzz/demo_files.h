// The demo data set's files in memory, for the targets whose input takes the
// place of one file's records (check, extract): made once per process, and
// nothing of them left on the disk.
#pragma once

#include <algorithm>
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
// (so it may also end early or run long). Null for an input of under two
// bytes. The file is kept between inputs, in memory: only what the input
// before changed is copied back, not megabytes of the demo set each time.
inline const std::vector<uint8_t>* DemoFileWithInput(const uint8_t* data, size_t size, int& n) {
  if (size < 2) return nullptr;
  n = CheckFileNumber(data[0]);
  static std::array<std::vector<uint8_t>, 10> files;
  static std::array<size_t, 10> same{};  // bytes from the start that are the demo set's
  const std::vector<uint8_t>& demo = DemoFiles()[n];
  std::vector<uint8_t>& bytes = files[n];
  const auto at = std::min(static_cast<size_t>(CheckRecordOffset(n, data[1])), demo.size());
  if (same[n] < at) {
    bytes.resize(std::max(bytes.size(), at));
    std::copy(demo.begin() + static_cast<std::ptrdiff_t>(same[n]), demo.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(same[n]));
  }
  bytes.resize(at);
  bytes.insert(bytes.end(), data + 2, data + size);
  same[n] = at;
  return &bytes;
}

}  // namespace kobrix::fuzz
