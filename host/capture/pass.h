// One capture of the show into a video file, as --capture makes it; the
// archive (archive.h) makes its two videos with two of them.
#pragma once

#include "host/capture/music.h"
#include "host/cli/options.h"
#include "host/music/loudness.h"

namespace kobrix {

struct CapturePass {
  bool progress = true;  // the progress line, when stderr is a terminal
  // What the show writes to the terminal (the credit line, why it ended); a
  // second pass of the same show keeps it to itself.
  bool show_output = true;
  // Filled in: whether the video file and the side outputs were written
  // whole (the show's own exit code may still be 2, as where the key script
  // ran dry), and what the show's music does, for a WAV file of it.
  bool written = false;
  MusicPlan plan;
  LoudnessGain gain;  // what --loudness applied (0 dB without it)
};

// Returns the exit code; errors are said on stderr.
int CaptureOnce(const RunOptions& run, const HeadlessOptions& outputs, const CaptureOptions& capture,
                CapturePass& pass);

}  // namespace kobrix
