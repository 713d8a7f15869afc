#include "tools/data/common/file_io.h"

#include <chrono>
#include <cstdio>

#include "host/platform/system.h"

namespace kobrix::data {

bool ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::FILE* f = platform::OpenFile(file, "rb");
  if (!f) return false;
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteWholeFile(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  std::FILE* f = platform::OpenFile(file, "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

namespace {
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Progress::Progress(std::string what, size_t total)
    : what_(std::move(what)), total_(total), terminal_(platform::StderrIsTerminal()), start_ns_(NowNs()) {}

Progress::~Progress() {
  if (shown_) std::fprintf(stderr, "\r%*s\r", static_cast<int>(what_.size()) + 40, "");
}

void Progress::Step(size_t n) {
  done_ += n;
  if (!terminal_) return;
  const int64_t now = NowNs();
  // Only jobs that last more than a second show it, at most ten times a second.
  if (now - start_ns_ < 1'000'000'000 || now - last_ns_ < 100'000'000) return;
  last_ns_ = now;
  shown_ = true;
  const size_t percent = total_ && done_ < total_ ? done_ * 100 / total_ : 100;
  std::fprintf(stderr, "\r%s: %zu of %zu (%zu%%)", what_.c_str(), done_, total_, percent);
  std::fflush(stderr);
}

}  // namespace kobrix::data
