// A photo: the input is the record the show reads for photo n.
#include "assets/readers.h"
#include "fuzz/fuzz_context.h"

using namespace kobrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int n = data[0] % 78;
  fuzz::Data().Write(kPhotoArchive, int64_t{n} * kPhotoRecordBytes, {data + 1, size - 1});
  AssetContext& c = fuzz::FuzzContext::Fresh();
  c.display.SetVideoMode(0x13);
  ShowPhoto(c, n);
  return 0;
}
