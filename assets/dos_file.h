// Files of the data directory as the show's run-time library saw them: no
// operation reports anything, but a failure leaves one pending file error (the
// last failure's number) that only a check takes and clears.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kobrix {

inline constexpr uint16_t kErrorFileNotOpen = 103;
inline constexpr uint16_t kErrorReadPastEnd = 100;

// Opens a data file for reading; it never blocks and opens only a regular
// file, giving the reason otherwise (and, when asked, the errno of an open
// that failed: ENOENT for a missing file). The host installs its system's
// (host/platform); without one the file's type is checked before a plain open.
using DataFileOpener = std::FILE* (*)(const std::filesystem::path& path, std::string& reason, int* open_errno);
void SetDataFileOpener(DataFileOpener opener);

class FileSystem {
 public:
  explicit FileSystem(std::filesystem::path data_dir = ".") : dir_(std::move(data_dir)) {}

  std::filesystem::path PathOf(std::string_view name) const { return dir_ / std::string(name); }

  uint16_t pending() const { return pending_; }
  // One line naming the full path and the first failure since the last
  // check, with the system's reason, for stderr.
  const std::string& pending_detail() const { return detail_; }
  // Takes the pending error and clears it.
  uint16_t TakeIoResult();

  void Fail(uint16_t code, std::string detail);

  // A host whose data files are still arriving (the page downloads them while
  // the menu runs) waits for one here, before it is first opened.
  using ArrivalWait = std::function<void(const std::filesystem::path&)>;
  void SetArrivalWait(ArrivalWait wait) { arrival_wait_ = std::move(wait); }
  void AwaitArrival(const std::filesystem::path& path) const {
    if (arrival_wait_) arrival_wait_(path);
  }

 private:
  std::filesystem::path dir_;
  ArrivalWait arrival_wait_;
  uint16_t pending_ = 0;
  std::string detail_;
};

// A file of bytes opened for reading; only a regular file opens. Operations on
// a file that failed to open fail with 103; a read that gets fewer bytes than
// asked fails with 100.
class DosFile {
 public:
  explicit DosFile(FileSystem& fs) : fs_(fs) {}
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  void Open(std::string_view name);
  void Seek(int64_t position);
  // Reads up to n bytes into buf and returns how many arrived; a short read
  // fails with 100. Bytes that do not arrive keep their old values.
  size_t Read(void* buf, size_t n);
  // The same, but a short read is no error (the caller looks at the count).
  size_t ReadUpTo(void* buf, size_t n);
  void Close();

 private:
  bool CheckOpen(const char* operation);

  FileSystem& fs_;
  std::FILE* file_ = nullptr;
  std::string path_;  // the full path, for messages
};

// A small file of the data directory read whole, for the port's own files (a
// data set's REPORT.TXT), with the data files' rules for opening: regular files
// only, never blocking. Reads at most `limit` bytes.
enum class WholeFile { Read, Missing, TooLarge, Failed };
WholeFile ReadWholeDataFile(const std::filesystem::path& path, size_t limit, std::string& bytes, std::string& reason);
// The size of a regular file, -1 when there is none.
int64_t DataFileSize(const std::filesystem::path& path);

}  // namespace kobrix
