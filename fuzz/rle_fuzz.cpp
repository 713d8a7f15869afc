// A 640x480 PCX record: the input is what the archive holds from the record's
// offset on; the opening and closing pictures are faded in, the overlays drawn
// over the picture on screen.
#include "assets/readers.h"
#include "display/fades.h"
#include "fuzz/fuzz_machine.h"

using namespace kobrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t r = data[0] % kRleRecords.size();
  const RleRecord record = kRleRecords[r];
  fuzz::Data().Write(kRleArchive, record.offset, {data + 1, size - 1});
  Machine& m = fuzz::FuzzMachine::Fresh();
  try {
    m.display.SetVesaMode();
    if (r == 0 || r + 1 == kRleRecords.size()) {
      ShowRlePicture(m, record.offset, record.size);
      m.display.UploadPalette(m.fades.working);
      ScaleTargetPalette(m.fades);
      FadeIn(m.display, m.fades, 63, FadeWait::Yes);
    } else {
      OverlayRlePicture(m, record.offset, record.size);
    }
  } catch (const ProgramExit&) {
    // The early end with a file error: a short file, which is fine.
  }
  return 0;
}
