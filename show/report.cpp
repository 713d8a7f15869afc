/*
 * Plays the report section: the opening picture with the music's start, a coloured backdrop, then
 * the script's scenes in order. Each scene plays its animations, shows its photo and lays its
 * caption over it until a key or the timeout. The caption step uses the Offscreen picture as its
 * save area, so whatever was there is lost.
 */
#include <cstring>

#include "assets/readers.h"
#include "show/parts.h"
#include "show/program.h"
#include "show/report.h"
#include "show/report_palette.h"
#include "show/report_script.h"

namespace kobrix {

void WaitForKeyOrTimeout(Machine& m) {
  Display& d = m.display;
  const uint16_t s0 = static_cast<uint16_t>(d.GetTime().seconds);
  // Nothing is drawn before a key or before the clock's seconds have moved on by 8.
  const Ticks day = d.host().TimeOfDay();
  // The wait ends on a whole second, as the loop compares whole seconds only. From 10.25 s the
  // clock must show 18, so the picture holds for 18 - 10.25 = 7.75 s.
  d.HoldsStillUntil(d.host().Now() + (day / kTicksPerSecond + 8) * kTicksPerSecond - day);
  for (;;) {
    const uint16_t s = static_cast<uint16_t>(d.GetTime().seconds);
    // The seconds wrap at the minute: from 55 to 3 gives 3 + 60 - 55 = 8, which ends the wait.
    const uint16_t elapsed = s >= s0 ? static_cast<uint16_t>(s - s0) : static_cast<uint16_t>(s + 60 - s0);
    if (d.PollKey() != 0) return;
    if (elapsed > 7) return;
  }
}

void ShowCaption(Machine& m, const ReportScene& scene) {
  Display& d = m.display;
  d.CopyPicture(Picture::Screen, Picture::Offscreen);
  DrawSceneCaption(d.Screen(), scene);
  AnnounceCaption(m, SceneCaptionLines(scene));
  WaitForKeyOrTimeout(m);
  d.CopyPicture(Picture::Offscreen, Picture::Screen);
  AnnounceCaptionGone(m);
}

void RunReportSequence(Machine& m) {
  Display& d = m.display;
  FadeState& f = m.fades;
  const bool vesa = m.settings.video_path == VideoPath::Vesa640;
  AnnouncePart(m, PartKind::Opening);

  // The opening picture, drawn while the colour table is black.
  if (vesa) {
    const RleRecord& opening = kRleRecords[kRleOpeningRecord];
    if (auto failure = ShowRlePicture(m, opening.offset, opening.size)) EndWithFileError(m, *failure);
    d.UploadPalette(f.working);
    ScaleTargetPalette(f);
  } else {
    d.UploadPalette(f.working);
    LoadArchivePicture(m, 0);
    d.CopyPicture(Picture::Offscreen, Picture::Screen);
  }
  FadeIn(d, f, 100, FadeWait::Yes);
  if (vesa) d.SetVesaWindow(0);
  m.music.Play(m.settings.music_file);
  d.WaitRetraces(120);
  PrepareFadeOut(f, 23);
  FadeOut(d, f, 23, FadeWait::Yes, FadeSource::ByDeltas);

  // The purple backdrop rises, then the report background appears at once.
  d.SetVideoMode(0x13);
  d.SetColour(0, 0, 0, 0);
  d.SetColour(158, 0, 0, 0);
  // The screen is filled while colour 158 is still black, so ramping that one colour raises the
  // whole backdrop.
  std::memset(d.Screen(), 158, kScreenBytes);
  RampColour(d, 158, 21, 9, 30, 50);
  m.assets.background_file_name = kReportBackground;
  LoadReportBackground(m);
  d.UploadPalette(kReportPalette);
  d.CopyPicture(Picture::Offscreen, Picture::Screen);

  // The script is held for the whole loop, whatever else holds it.
  const std::shared_ptr<const ReportScript> script = m.report;
  for (const ReportScene& scene : script->scenes) {
    // Raised before AnnouncePart, which reads it for the event and the title.
    ++m.report_scene;
    AnnouncePart(m, PartKind::Scene, &scene);
    for (uint8_t i = 0; i < scene.animation_count; ++i) PlayAnimation(m, scene.animations[i], m.settings.frame_delay);
    ShowPhoto(m, scene.photo);
    ShowCaption(m, scene);
  }
  m.report_scene = 0;
}

}  // namespace kobrix
