#include "fuzz/fuzz_context.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kobrix::fuzz {

DataDir::DataDir() {
  // In memory where the system has it: a file written per input must not wait for a disk.
  std::error_code ec;
  const std::filesystem::path base = std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "kobrix-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

DataDir::~DataDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void DataDir::Write(const char* name, int64_t offset, std::span<const uint8_t> bytes) {
  const int fd = ::open((path_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(offset + bytes.size())) != 0) std::abort();
  ::close(fd);
}

DataDir& Data() {
  static DataDir dir;
  return dir;
}

FuzzContext::FuzzContext() : c_(host_, nullptr, Data().path()) { c_.display.AllocateOffscreenBuffer(); }

AssetContext& FuzzContext::Fresh() {
  static FuzzContext fc;
  AssetContext& c = fc.c_;
  c.files.TakeIoResult();
  c.fades = FadeState{};
  c.assets = AssetState{};
  // The VESA mode set clears all of video memory, the 13h one only its first window.
  c.display.SetVesaMode();
  c.display.SetVideoMode(3);
  std::memset(c.display.Offscreen(), 0, kScreenBytes);
  return c;
}

}  // namespace kobrix::fuzz
