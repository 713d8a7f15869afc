// The show in a window. Returns the process exit code; in a build without the
// window library, a stand-in (host/app/no_window.cpp) returns 2 with a message.
#pragma once

#include "host/cli/options.h"

namespace kobrix {

int RunInWindow(const RunOptions& run, const LiveOptions& live, const WindowOptions& options);

}  // namespace kobrix
