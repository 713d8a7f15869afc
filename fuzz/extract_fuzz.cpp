// kobrix-data extract over a fuzzed set: one data file of the demo set whose
// bytes from one record on come from the input (the check target's form),
// extracted alone into a fresh directory, every picture, animation and module
// it can read written out.
#include <cstdlib>
#include <fstream>

#include "fuzz/demo_files.h"
#include "tools/data/toolkit/extract.h"

using namespace kobrix;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int n = 0;
  std::vector<uint8_t> bytes;
  if (!fuzz::DemoFileWithInput(data, size, n, bytes)) return 0;
  const fs::path set = fuzz::Data().path() / "set", out = fuzz::Data().path() / "out";
  std::error_code ec;
  fs::remove_all(set, ec);
  fs::remove_all(out, ec);
  fs::create_directories(set);
  {
    std::ofstream f(set / DataFileName(n), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> problems;
  data::Extract(set, out, data::ExtractOptions{}, problems);
  // The other eight files are missing: each is named.
  if (problems.size() < static_cast<size_t>(kDataFileCount - 1)) std::abort();
  return 0;
}
