#include "assets/readers.h"
#include "show/parts.h"
#include "show/program.h"

namespace kobrix {
namespace {

// One 640x480 picture, then nine texts that rise from black to white in
// colour 32 and sink back; the last one waits for a key.
void CloseAt640(Machine& m) {
  Display& d = m.display;
  FadeState& f = m.fades;
  const RleRecord& picture = kRleRecords[kRleClosingRecord];
  if (auto failure = ShowRlePicture(m, picture.offset, picture.size)) EndWithFileError(m, *failure);
  ScaleTargetPalette(f);
  FadeIn(d, f, 63, FadeWait::Yes);
  d.UploadPalette(f.target);
  d.WaitRetraces(140);
  RampGrey(d, 32, RampDirection::Down);
  for (size_t i = kRleFirstOverlay; i <= kRleLastOverlay; ++i) {
    if (auto failure = OverlayRlePicture(m, kRleRecords[i].offset, kRleRecords[i].size)) EndWithFileError(m, *failure);
    RampGrey(d, 32, RampDirection::Up);
    if (i < kRleLastOverlay) {
      d.WaitRetraces(140);
    } else {
      d.HoldsStillUntil(Host::kForever);
      for (;;) {
        d.RequireKeyPossible("the last closing text");
        if (d.PollKey() != 0) break;
      }
    }
    RampGrey(d, 32, RampDirection::Down);
  }
}

// Six 320x200 pictures, each faded in and out as fast as the machine goes.
void CloseAt320(Machine& m) {
  Display& d = m.display;
  FadeState& f = m.fades;
  for (int32_t n = 1; n <= 6; ++n) {
    ClearFade(f, false);
    d.UploadPalette(f.working);
    LoadArchivePicture(m, n);
    d.CopyPicture(Picture::Offscreen, Picture::Screen);
    FadeIn(d, f, 63, FadeWait::No);
    d.UploadPalette(f.target);
    d.WaitRetraces(190);
    FadeOut(d, f, 63, FadeWait::No, FadeSource::BySubtraction);
  }
}

}  // namespace

void RunClosingSequence(Machine& m) {
  Display& d = m.display;
  AnnouncePart(m, PartKind::Closing);
  m.music.Stop();
  if (m.settings.video_path == VideoPath::Vesa640) {
    d.SetVesaMode();
  } else {
    d.SetVideoMode(0x13);
  }
  ClearFade(m.fades, true);
  m.music.Play(kDataFileNames[kClosingModuleFile]);
  if (m.settings.video_path == VideoPath::Vesa640) {
    CloseAt640(m);
  } else {
    CloseAt320(m);
  }
}

}  // namespace kobrix
