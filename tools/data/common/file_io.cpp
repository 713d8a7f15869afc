#include "tools/data/common/file_io.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "assets/dos_file.h"
#include "display/path_text.h"
#include "host/platform/output_file.h"
#include "host/platform/system.h"

namespace kobrix::data {

bool ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes, std::string* reason,
                   uintmax_t max_bytes, bool* missing) {
  // Kept from one file to the next: a set's files read into the same pages
  // instead of fresh ones (most of a check was the kernel's page faults).
  thread_local std::string read;
  if (ReadWholeFile(file, read, reason, max_bytes, missing)) {
    // As bytes, not char by char.
    const auto* at = reinterpret_cast<const uint8_t*>(read.data());
    bytes.assign(at, at + read.size());
    return true;
  }
  bytes.clear();
  return false;
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::string* reason, uintmax_t max_bytes,
                   bool* missing) {
  std::string why;
  const WholeFile got = ReadWholeDataFile(file, static_cast<size_t>(max_bytes), bytes, why);
  if (missing) *missing = got == WholeFile::Missing;
  if (got == WholeFile::Read) return true;
  bytes.clear();
  if (got == WholeFile::TooLarge) {
    why = "too large: " + std::to_string(DataFileSize(file)) + " bytes, at most " + std::to_string(max_bytes);
  }
  if (reason) *reason = why;
  return false;
}

std::string WriteWholeFile(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  // Whole or not at all, and never into a FIFO that waits for a reader.
  return platform::WriteOutputFile(file, bytes, false);
}

bool WriteFilesTogether(const std::filesystem::path& dir, const std::vector<NamedBytes>& files,
                        const std::string& remove, std::vector<std::string>& problems) {
  const auto failed = [&](const std::string& name, const std::string& what, const std::string& why, size_t replaced) {
    problems.push_back(ShownPath(dir / name) + ": " + what + ": " + why);
    if (replaced == 0) {
      problems.push_back("nothing written: the files in " + ShownPath(dir) + " are as they were");
    } else {
      // Only a rename that fails after others succeeded gets here.
      problems.push_back(files.front().name + " to " + files[replaced - 1].name + " were replaced, " +
                         files[replaced].name + " to " + files.back().name + " were not: the set in " + ShownPath(dir) +
                         " is mixed");
    }
    return false;
  };
  std::vector<std::unique_ptr<platform::OutputFile>> parts;
  for (const NamedBytes& f : files) {
    auto part = std::make_unique<platform::OutputFile>();
    std::string why = part->Open(dir / f.name);
    if (why.empty()) why = part->Write(f.bytes);
    if (why.empty()) why = part->Sync();
    // The parts written so far go with their objects.
    if (!why.empty()) return failed(f.name, "cannot be written", why, 0);
    parts.push_back(std::move(part));
  }
  std::error_code ec;
  if (!remove.empty() && (std::filesystem::remove(dir / remove, ec), ec)) {
    return failed(remove, "cannot be removed", ec.message(), 0);
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (const std::string why = parts[i]->Commit(); !why.empty())
      return failed(files[i].name, "cannot be written", why, i);
  }
  return true;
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
