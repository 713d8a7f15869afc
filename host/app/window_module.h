// kobrix's way to the window on Linux: loads the window's module
// (kobrix-window.so) and runs the show in it, as RunInWindow does in a build
// that links the window in. Returns the process exit code; 2 with a one-line
// message when the module is missing or of another build.
#pragma once

#include "host/cli/options.h"

namespace kobrix {

int RunWindowModule(const RunOptions& run, const LiveOptions& live, const WindowOptions& window);

}  // namespace kobrix
