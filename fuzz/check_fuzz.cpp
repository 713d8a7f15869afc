// kobrix-data check over a data file of the demo set whose bytes from one
// record on come from the input (so it may also end early or run long).
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/data_files.h"
#include "fuzz/check_layout.h"
#include "fuzz/fuzz_context.h"
#include "tools/data/check/check.h"
#include "tools/data/demo/data_set.h"

using namespace kobrix;

namespace {

const std::array<std::vector<uint8_t>, 10>& DemoFiles() {
  static const std::array<std::vector<uint8_t>, 10> files = [] {
    std::array<std::vector<uint8_t>, 10> out;
    std::string error;
    if (!data::MakeDataSet(fuzz::Data().path(), error)) std::abort();
    for (int n = 1; n <= kDataFileCount; ++n) {
      std::ifstream f(fuzz::Data().path() / DataFileName(n), std::ios::binary);
      out[n].assign(std::istreambuf_iterator<char>(f), {});
      if (out[n].empty()) std::abort();
    }
    // Kept in memory only: nothing is left behind if a finding ends the process.
    std::filesystem::remove_all(fuzz::Data().path());
    return out;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DemoFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int n = fuzz::CheckFileNumber(data[0]);
  const std::vector<uint8_t>& demo = DemoFiles()[n];
  const auto at = static_cast<size_t>(fuzz::CheckRecordOffset(n, data[1]));
  std::vector<uint8_t> bytes(demo.begin(), demo.begin() + static_cast<std::ptrdiff_t>(std::min(at, demo.size())));
  bytes.insert(bytes.end(), data + 2, data + size);
  data::CheckFile(n, bytes);
  return 0;
}
