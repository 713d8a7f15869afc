// What OutputFile does the same way on every system; the system's calls are
// in posix.cpp and windows.cpp.
#include "host/platform/output_file.h"

#include <cerrno>
#include <cstring>

namespace kobrix::platform {

OutputFile::~OutputFile() { Abandon(); }

std::FILE* OutputFile::stream() {
  if (!stream_ && fd_ >= 0) stream_ = FdStream(fd_);
  return stream_;
}

std::string WriteOutputFile(const std::filesystem::path& path, std::span<const unsigned char> bytes, bool sync) {
  OutputFile out;
  if (std::string why = out.Open(path); !why.empty()) return why;
  if (std::string why = out.Write(bytes); !why.empty()) {
    out.Abandon();
    return why;
  }
  return out.Commit(sync);
}

}  // namespace kobrix::platform
