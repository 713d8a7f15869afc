#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/app/capture_handoff.h"

namespace kobrix {

int StartCaptureProgram(char** argv) {
#ifdef KOBRIX_HAVE_CAPTURE
  // Beside this executable, wherever it was installed or built; not a PATH
  // lookup, which could run another version or someone else's program.
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    std::fprintf(stderr, "kobrix: cannot find the capture program: /proc/self/exe: %s\n", std::strerror(errno));
    return 2;
  }
  self.resize(static_cast<size_t>(n));
  const std::string program = self.substr(0, self.rfind('/') + 1) + "kobrix-capture";
  std::fflush(nullptr);
  execv(program.c_str(), argv);
  std::fprintf(stderr, "kobrix: cannot start the capture program %s: %s\n", program.c_str(), std::strerror(errno));
  return 2;
#else
  (void)argv;
  std::fprintf(stderr, "kobrix: this build has no video capture (it was built without FFmpeg's libraries)\n");
  return 2;
#endif
}

}  // namespace kobrix
