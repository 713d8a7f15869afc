/*
 * Answers a request for a capture with a message and exit code 2.
 */
#include <cstdio>

#include "host/run.h"

namespace kobrix {

int RunCapture(const Options&) {
  std::fprintf(stderr, "kobrix: this build has no video capture (it was built without FFmpeg's libraries)\n");
  return 2;
}

}  // namespace kobrix
