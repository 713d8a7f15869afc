#include "tools/data/demo/data_set.h"

#include <array>
#include <span>
#include <system_error>
#include <vector>

#include "assets/readers.h"
#include "display/path_text.h"
#include "tools/data/common/file_io.h"
#include "tools/data/demo/records.h"

namespace kobrix::data {

ScriptFileSizes DemoFileSizes() {
  return {int64_t{kPhotos} * kPhotoRecordBytes,
          int64_t{kAnimationOffsetTable[kAnimations]} + 1 + int64_t{kLastAnimationFrames} * (kFrameBytes + 2)};
}

bool MakeDataSet(const std::filesystem::path& dir, std::string& error, std::string_view report) {
  // Every file is made before anything is written.
  std::array<std::vector<uint8_t>, kDataFileCount + 1> files;
  for (int n = 1; n <= kDataFileCount; ++n) {
    std::string why;
    if (!MakeFile(n, files[static_cast<size_t>(n)], why)) {
      error = DataFileName(n) + ": " + why;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = PathText(dir) + ": cannot create the directory: " + ec.message();
    return false;
  }
  // All files are replaced or none, the script first and KOBRIX09 last: a
  // directory that has it holds the whole set. Without a script, one left
  // from before goes.
  std::vector<NamedBytes> outputs;
  if (!report.empty()) {
    outputs.push_back({kReportScriptFile, {reinterpret_cast<const uint8_t*>(report.data()), report.size()}});
  }
  for (int n = 1; n <= kDataFileCount; ++n) outputs.push_back({DataFileName(n), files[static_cast<size_t>(n)]});
  std::vector<std::string> problems;
  if (WriteFilesTogether(dir, outputs, report.empty() ? kReportScriptFile : "", problems)) return true;
  error.clear();
  for (const std::string& p : problems) error += (error.empty() ? "" : "; ") + p;
  return false;
}

}  // namespace kobrix::data
