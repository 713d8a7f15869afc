// Builds the host the options ask for and runs the show on it.
#pragma once

#include "host/options.h"

namespace kobrix {

// Returns the process exit code; writes the show's text output to stdout and
// the port's messages to stderr.
int RunWithOptions(const Options& options);
int RunHeadless(const Options& options);
// A headless run written as a video file; returns 2 with a message in a build without capture.
int RunCapture(const Options& options);
// Provided by the window host; returns 2 with a message when no display is there.
int RunInWindow(const Options& options);

}  // namespace kobrix
