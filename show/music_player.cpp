/*
 * Passes the show's music requests to the backend, stamped with the show's time, and keeps in
 * playing_ what the last Start returned, so that the backend is told to stop only while that is
 * true.
 */
#include "show/music_player.h"

#include "assets/dos_file.h"
#include "display/display.h"
#include "display/trace.h"

namespace kobrix {

void MusicPlayer::Play(std::string_view file) {
  Trace* trace = display_.trace();
  if (trace && trace->active()) trace->Event(display_.Now(), "play " + std::string(file));
  auto& text = display_.text();
  text.SetTextColour(8);
  text.Write("MusicPlayer: " + std::string(file));
  text.EndLine();
  // Checked before the backend is touched, so this exit leaves playing_ as it was.
  if (const uint16_t code = files_.pending()) {
    const std::string report = "Runtime error " + std::to_string(code);
    text.Write(report);
    text.EndLine();
    // DIFFERENCE(error-detail): the report as the show printed it, and the
    // failure's detail on stderr.
    throw ProgramExit{code, report + "\n", "kobrix: " + files_.pending_detail()};
  }
  display_.Pause(kPlayPause);
  // Comes after the pause, so an earlier module plays on through it.
  if (playing_) backend_.Stop(display_.Now());
  playing_ = backend_.Start(files_.PathOf(file), display_.Now());
}

void MusicPlayer::Stop() {
  Trace* trace = display_.trace();
  if (trace && trace->active()) trace->Event(display_.Now(), "stop");
  if (playing_) backend_.Stop(display_.Now());
  playing_ = false;
}

}  // namespace kobrix
