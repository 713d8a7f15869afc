// Stands in for the window host in builds without SDL.
#include <cstdio>

#include "host/window/run.h"

namespace kobrix {

int RunInWindow(const RunOptions&, const LiveOptions&, const WindowOptions&) {
  std::fprintf(stderr, "kobrix: this build has no window; run it with --headless\n");
  return 2;
}

}  // namespace kobrix
