// A 640x480 PCX record: the input is what the archive holds from the record's
// offset on; the opening and closing pictures are faded in, the overlays drawn
// over the picture on screen.
#include "assets/readers.h"
#include "display/fades.h"
#include "fuzz/fuzz_context.h"

using namespace kobrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t r = data[0] % kRleRecords.size();
  const RleRecord record = kRleRecords[r];
  fuzz::Data().Write(kRleArchive, record.offset, {data + 1, size - 1});
  AssetContext& c = fuzz::FuzzContext::Fresh();
  c.display.SetVesaMode();
  if (!IsRleOverlay(r)) {
    // A failure found at the open ends the show there; here it only ends the input.
    if (ShowRlePicture(c, record.offset, record.size)) return 0;
    c.display.UploadPalette(c.fades.working);
    ScaleTargetPalette(c.fades);
    FadeIn(c.display, c.fades, 63, FadeWait::Yes);
  } else {
    OverlayRlePicture(c, record.offset, record.size);
  }
  return 0;
}
