#include "assets/dos_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "display/path_text.h"

namespace kobrix {

uint16_t FileSystem::TakeIoResult() {
  const uint16_t code = pending_;
  pending_ = 0;
  detail_.clear();
  return code;
}

// A short read (100) followed by a failed open of another file (103) leaves code 103 with the
// short read's text.
void FileSystem::Fail(uint16_t code, std::string detail) {
  // DIFFERENCE(error-detail): the code is the last failure's, as the show's
  // checks expect; the detail is the first failure since the last check, the
  // one that explains the rest.
  pending_ = code;
  if (detail_.empty()) detail_ = std::move(detail);
}

// Closes directly rather than through Close, which would pend a 103 for a file already closed or
// never opened.
DosFile::~DosFile() {
  if (file_) std::fclose(file_);
}

namespace {

// DIFFERENCE(data-file-regular): only a regular file is a data file. The open
// never blocks, so a FIFO in its place fails instead of hanging the show; a
// directory fails instead of reading as an empty file.
std::FILE* OpenCheckedFile(const std::filesystem::path& path, std::string& reason, int* open_errno) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) {
    // The errno lets ReadWholeDataFile tell a missing file from other failures; a wrong file type
    // leaves it alone and so counts as Failed.
    if (open_errno) *open_errno = ec.value();
    reason = ec.message();
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(status)) {
    reason = std::filesystem::is_directory(status) ? "not a regular file (a directory)" : "not a regular file";
    return nullptr;
  }
  std::FILE* f = std::fopen(path.string().c_str(), "rb");
  if (!f) {
    if (open_errno) *open_errno = errno;
    reason = std::strerror(errno);
  }
  return f;
}

DataFileOpener g_opener = &OpenCheckedFile;

}  // namespace

void SetDataFileOpener(DataFileOpener opener) { g_opener = opener ? opener : &OpenCheckedFile; }

void DosFile::Open(std::string_view name) {
  if (file_) Close();
  const std::filesystem::path path = fs_.PathOf(name);
  path_ = ShownPath(path);
  fs_.AwaitArrival(path);
  std::string reason;
  file_ = g_opener(path, reason, nullptr);
  if (!file_) fs_.Fail(kErrorFileNotOpen, "cannot open " + path_ + ": " + reason);
}

bool DosFile::CheckOpen(const char* operation) {
  if (file_) return true;
  fs_.Fail(kErrorFileNotOpen, path_ + ": " + operation + " on a file that did not open");
  return false;
}

void DosFile::Seek(int64_t position) {
  if (!CheckOpen("seek")) return;
  // A record offset that wrapped can arrive negative. A position past the end is accepted here,
  // and the next Read fails with 100.
  if (position < 0 || std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
    fs_.Fail(kErrorReadPastEnd, path_ + ": cannot seek to " + std::to_string(position));
  }
}

size_t DosFile::ReadUpTo(void* buf, size_t n) {
  if (!CheckOpen("read")) return 0;
  return std::fread(buf, 1, n, file_);
}

size_t DosFile::Read(void* buf, size_t n) {
  if (!file_) return ReadUpTo(buf, n);
  const long at = std::ftell(file_);
  const size_t got = std::fread(buf, 1, n, file_);
  if (got < n) {
    const std::string why = std::ferror(file_) ? std::string(": ") + std::strerror(errno) : "";
    fs_.Fail(kErrorReadPastEnd, path_ + ": file ends early: read of " + std::to_string(n) + " bytes at offset " +
                                    std::to_string(at) + " got " + std::to_string(got) + why);
  }
  return got;
}

void DosFile::Close() {
  if (!CheckOpen("close")) return;
  std::fclose(file_);
  file_ = nullptr;
}

WholeFile ReadWholeDataFile(const std::filesystem::path& path, size_t limit, std::string& bytes, std::string& reason) {
  bytes.clear();
  int open_errno = 0;
  std::FILE* f = g_opener(path, reason, &open_errno);
  if (!f) return open_errno == ENOENT ? WholeFile::Missing : WholeFile::Failed;
  // Room for the whole file at once, so the bytes are not copied as they grow.
  if (const int64_t size = DataFileSize(path); size > 0) bytes.reserve(std::min(static_cast<size_t>(size), limit) + 1);
  char chunk[1 << 16];
  size_t n = 0;
  while (bytes.size() <= limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    reason = "cannot be read";
    return WholeFile::Failed;
  }
  if (bytes.size() > limit) return WholeFile::TooLarge;
  return WholeFile::Read;
}

int64_t DataFileSize(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return -1;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

}  // namespace kobrix
