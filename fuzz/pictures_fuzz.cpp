// The 320x200 pictures with their palettes, and the report background: the
// input is the record the show reads, then faded in and out as the show does.
#include "assets/readers.h"
#include "display/fades.h"
#include "fuzz/fuzz_context.h"
#include "show/report_palette.h"

using namespace kobrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int which = data[0] % 8;  // records 0-6 of the picture archive, 7: the report background
  const std::span<const uint8_t> record(data + 1, size - 1);
  AssetContext& c = fuzz::FuzzContext::Fresh();
  Display& d = c.display;
  FadeState& f = c.fades;
  d.SetVideoMode(0x13);
  if (which == 7) {
    fuzz::Data().Write(kReportBackground, 0, record);
    c.assets.background_file_name = kReportBackground;
    LoadReportBackground(c);
    d.UploadPalette(kReportPalette);
    d.CopyPicture(Picture::Offscreen, Picture::Screen);
  } else if (which == 0) {
    // The opening of the VGA path.
    fuzz::Data().Write(kPictureArchive, 0, record);
    d.UploadPalette(f.working);
    LoadArchivePicture(c, 0);
    d.CopyPicture(Picture::Offscreen, Picture::Screen);
    FadeIn(d, f, 100, FadeWait::Yes);
    PrepareFadeOut(f, 23);
    FadeOut(d, f, 23, FadeWait::Yes, FadeSource::ByDeltas);
  } else {
    // A closing picture of the VGA path.
    fuzz::Data().Write(kPictureArchive, int64_t{which} * kPictureRecordBytes, record);
    ClearFade(f, false);
    LoadArchivePicture(c, which);
    d.CopyPicture(Picture::Offscreen, Picture::Screen);
    FadeIn(d, f, 63, FadeWait::No);
    FadeOut(d, f, 63, FadeWait::No, FadeSource::BySubtraction);
  }
  return 0;
}
