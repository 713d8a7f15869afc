// The show on the virtual clock. Returns the process exit code, writes the
// show's text output to stdout and the port's messages to stderr.
#pragma once

#include "host/cli/options.h"

namespace kobrix {

int RunHeadless(const RunOptions& run, const HeadlessOptions& outputs);

}  // namespace kobrix
