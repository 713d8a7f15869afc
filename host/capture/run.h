// A headless run written as a video file (linked only into the kobrix-capture
// program). Returns the process exit code.
#pragma once

#include "host/cli/options.h"

namespace kobrix {

int RunCapture(const RunOptions& run, const HeadlessOptions& outputs, const CaptureOptions& capture);

}  // namespace kobrix
