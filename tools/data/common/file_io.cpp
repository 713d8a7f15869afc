/*
 * Moves whole files between disk and memory and shows progress on stderr. Reading and writing are
 * handed to shared helpers, whose results become a bool and, for reads, an optional reason.
 * Progress counts steps, redraws one line in place and erases it when destroyed.
 */
#include "tools/data/common/file_io.h"

#include <chrono>
#include <cstdio>

#include "assets/dos_file.h"
#include "host/platform/output_file.h"
#include "host/platform/system.h"

namespace kobrix::data {

bool ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes, std::string* reason,
                   uintmax_t max_bytes) {
  std::string read, why;
  const WholeFile got = ReadWholeDataFile(file, static_cast<size_t>(max_bytes), read, why);
  if (got == WholeFile::Read) {
    bytes.assign(read.begin(), read.end());
    return true;
  }
  // After a failure the caller's buffer is empty, so bytes of an earlier file cannot be taken for
  // this one's.
  bytes.clear();
  if (got == WholeFile::TooLarge) {
    why = "too large: " + std::to_string(DataFileSize(file)) + " bytes, at most " + std::to_string(max_bytes);
  }
  if (reason) *reason = why;
  return false;
}

bool WriteWholeFile(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  // Whole or not at all, and never into a FIFO that waits for a reader.
  return platform::WriteOutputFile(file, bytes, false).empty();
}

namespace {
// The steady clock is used because only differences matter, and changes to the system time must
// not disturb them.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Progress::Progress(std::string what, size_t total)
    : what_(std::move(what)), total_(total), terminal_(platform::StderrIsTerminal()), start_ns_(NowNs()) {}

Progress::~Progress() {
  // Overwrites the line with spaces and returns the cursor to its start, but only if something was
  // drawn.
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
  // A total of 0, or more steps than announced, shows 100 and avoids dividing by zero; 1 of 3
  // shows 33.
  const size_t percent = total_ && done_ < total_ ? done_ * 100 / total_ : 100;
  std::fprintf(stderr, "\r%s: %zu of %zu (%zu%%)", what_.c_str(), done_, total_, percent);
  std::fflush(stderr);
}

}  // namespace kobrix::data
