// The two ways to run the show. Each returns the process exit code, writes the
// show's text output to stdout and the port's messages to stderr.
#pragma once

#include "host/options.h"

namespace kobrix {

// On the virtual clock (the headless library).
int RunHeadless(const Options& options);
// In a window (the window library); in a build without one, a stand-in that
// returns 2 with a message.
int RunInWindow(const Options& options);

}  // namespace kobrix
