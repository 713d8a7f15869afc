// The ways to run the show. Each returns the process exit code, writes the
// show's text output to stdout and the port's messages to stderr.
#pragma once

#include "host/options.h"

namespace kobrix {

// On the virtual clock (the headless library).
int RunHeadless(const Options& options);
// A headless run written as a video file (the capture library, linked only
// into the kobrix-capture program).
int RunCapture(const Options& options);
// kobrix's way to a capture: replaces this process with kobrix-capture from
// kobrix's own directory, with the same arguments. Returns only on failure
// (2, with a message), as in a build without capture.
int StartCaptureProgram(char** argv);
// In a window (the window library); in a build without one, a stand-in that
// returns 2 with a message.
int RunInWindow(const Options& options);

}  // namespace kobrix
