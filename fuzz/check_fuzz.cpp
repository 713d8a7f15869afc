// kobrix-data check over a data file of the demo set whose bytes from one
// record on come from the input (so it may also end early or run long).
#include "fuzz/demo_files.h"
#include "tools/data/check/check.h"

using namespace kobrix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::DemoFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int n = 0;
  const std::vector<uint8_t>* bytes = fuzz::DemoFileWithInput(data, size, n);
  if (!bytes) return 0;
  data::CheckFile(n, *bytes);
  return 0;
}
