/*
 * Builds the nine data files in memory, one after another, and puts them on disk, with the report
 * script written or removed first. MakeDataSet drives this: MakeFile fills a byte buffer,
 * WriteFileWhole stores it under a part name and renames it, and the first failure ends the run
 * with a message in error. DemoFileSizes works from the record constants alone and makes no file.
 */
#include "tools/data/demo/data_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>
#include <vector>

#include "assets/readers.h"
#include "host/platform/system.h"
#include "tools/data/demo/records.h"

namespace kobrix::data {
namespace {

// "" or why not.
std::string WriteWhole(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  std::FILE* f = platform::OpenFile(file, "wb");
  if (!f) return std::strerror(errno);
  int error = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) error = errno ? errno : EIO;
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here. An
  // earlier write error is kept, and EIO stands in where errno is zero, so a failure cannot read
  // as success.
  if (std::fclose(f) != 0 && !error) error = errno ? errno : EIO;
  return error ? std::strerror(error) : "";
}

// Written through a part file and renamed, as the data files are.
bool WriteFileWhole(const std::filesystem::path& dir, const std::string& name, std::span<const uint8_t> bytes,
                    std::string& error) {
  std::error_code ec;
  const std::filesystem::path file = dir / name;
  const std::filesystem::path part = dir / (name + ".part");
  if (const std::string why = WriteWhole(part, bytes); !why.empty()) {
    error = file.string() + ": cannot be written: " + why;
    // The result in ec is ignored here, as error already holds the reason for the failure.
    std::filesystem::remove(part, ec);
    return false;
  }
  std::filesystem::rename(part, file, ec);
  if (ec) {
    error = file.string() + ": cannot be written: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

ScriptFileSizes DemoFileSizes() {
  return {int64_t{kPhotos} * kPhotoRecordBytes, int64_t{kAnimationOffsetTable[kAnimations]} + 1 +
                                                    int64_t{kLastAnimationFrames} * (kFrameBytes + 2)};
}

bool MakeDataSet(const std::filesystem::path& dir, std::string& error, std::string_view report) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = dir.string() + ": cannot create the directory: " + ec.message();
    return false;
  }
  // The script first, KOBRIX09 last: a directory that has it holds the whole set.
  if (report.empty()) {
    // Removing a file that is not there sets no error, so a fresh directory passes.
    std::filesystem::remove(dir / kReportScriptFile, ec);
    if (ec) {
      error = (dir / kReportScriptFile).string() + ": cannot be removed: " + ec.message();
      return false;
    }
  } else if (!WriteFileWhole(dir, kReportScriptFile,
                             {reinterpret_cast<const uint8_t*>(report.data()), report.size()}, error)) {
    return false;
  }
  std::vector<uint8_t> bytes;
  for (int n = 1; n <= kDataFileCount; ++n) {
    const std::string name = DataFileName(n);
    std::string why;
    if (!MakeFile(n, bytes, why)) {
      error = name + ": " + why;
      return false;
    }
    if (!WriteFileWhole(dir, name, bytes, error)) return false;
  }
  return true;
}

}  // namespace kobrix::data
