/*
 * Hands a capture run's arguments to a separate program, or, without KOBRIX_HAVE_CAPTURE, only
 * reports that and gives main exit status 2.
 */
#include "host/app/capture_handoff.h"

#include <cstdio>
#include <string>

#include "host/platform/system.h"

namespace kobrix {

int StartCaptureProgram(char** argv) {
#ifdef KOBRIX_HAVE_CAPTURE
  std::string error;
  const int code = platform::RunProgramBeside("kobrix-capture", argv, error);
  // Zero and up becomes main's exit status; a negative code falls through to print error.
  if (code >= 0) return code;
  std::fprintf(stderr, "kobrix: the capture program: %s\n", error.c_str());
  return 2;
#else
  (void)argv;
  std::fprintf(stderr, "kobrix: this build has no video capture (it was built without FFmpeg's libraries)\n");
  return 2;
#endif
}

}  // namespace kobrix
