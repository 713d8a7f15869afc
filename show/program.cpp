#include "show/program.h"

#include "display/trace.h"
#include "show/parts.h"

namespace kobrix {

// DIFFERENCE(error-detail): the failure's detail goes to stderr; stdout and
// the exit code are the show's.
void EndWithFileError(Machine& m, const std::string& detail) {
  if (m.music.playing()) m.music.Stop();
  m.display.SetVideoMode(3);
  throw ProgramExit{1, "", "kobrix: " + (detail.empty() ? std::string("file error") : detail)};
}

RunOutcome RunProgram(Machine& m) {
  RunOutcome out;
  Display& d = m.display;
  try {
    d.SetVideoMode(3);
    d.AllocateOffscreenBuffer();
    AnnouncePart(m, PartKind::Menu);
    RunSetupMenu(m);
    if (m.settings.video_path == VideoPath::Vesa640) {
      d.SetVesaMode();
    } else if (m.settings.video_path == VideoPath::Vga320) {
      d.SetVideoMode(0x13);
    }
    RunReportSequence(m);
    RunClosingSequence(m);
    m.music.Stop();
    AnnouncePart(m, PartKind::Credits);
    d.SetVideoMode(3);
    d.text().Write(kCreditLine);
    d.text().EndLine();
    out.stdout_text = std::string(kCreditLine) + "\n";
    try {
      d.HoldScreen(d.host().LastScreenHold());
    } catch (const ProgramExit&) {
      // The show is over: closing the window only ends the wait.
    }
    // A headless run ends at the credit screen's mode set: its part begins there.
    d.FlushEvents();
  } catch (const ProgramExit& e) {
    out.code = e.code;
    out.stdout_text = e.stdout_text;
    out.stderr_text = e.stderr_text;
  }
  if (Trace* t = d.trace(); t && t->active()) {
    t->Event(d.Now(), "exit " + std::to_string(out.code));
    t->Flush();
  }
  return out;
}

}  // namespace kobrix
