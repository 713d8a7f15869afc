// Builds the host the options ask for and runs the show on it.
#pragma once

#include "host/options.h"

namespace kobrix {

// Returns the process exit code; writes the show's text output to stdout and
// the port's messages to stderr.
int RunWithOptions(const Options& options);
int RunHeadless(const Options& options);
// Provided by the window host; returns 2 with a message when no display is there.
int RunInWindow(const Options& options);

}  // namespace kobrix
