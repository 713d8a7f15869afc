// Assembling the records into the nine files.
#include <algorithm>
#include <string>

#include "assets/readers.h"
#include "show/report_palette.h"
#include "tools/data/music/modules.h"
#include "tools/data/common/pcx.h"
#include "tools/data/demo/records.h"

namespace kobrix::data {
namespace {

// A picture record is its colour table of 768 bytes followed directly by the pixels.
void Append(std::vector<uint8_t>& out, const std::array<uint8_t, 768>& palette, const std::vector<uint8_t>& pixels) {
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
}

// Records are joined without separators, in table order. On failure the error names the record,
// and bytes keeps those finished before it.
bool RleArchive(std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  bytes.reserve(kRleArchiveBytes);
  for (size_t r = 0; r < kRleRecords.size(); ++r) {
    std::vector<uint8_t> record;
    std::string why;
    if (!EncodePcx(MakeRlePicture(static_cast<int>(r)), static_cast<size_t>(kRleRecords[r].size), record, why)) {
      error = "record " + std::to_string(r) + ": " + why;
      return false;
    }
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return true;
}

void AnimationArchive(std::vector<uint8_t>& bytes) {
  bytes.clear();
  for (int n = 1; n <= kAnimations; ++n) {
    // Zeros fill the gap up to the table's offset. resize would also cut off an animation that ran
    // past it, which AnimationFrames prevents by rounding its frame count down.
    bytes.resize(static_cast<size_t>(kAnimationOffsetTable[n]), 0);  // the table places every animation
    std::vector<std::vector<uint8_t>> frames = MakeAnimation(n);
    // The count is stored less one, so one byte can describe 1 to 256 frames; an animation without
    // frames has no valid form.
    bytes.push_back(static_cast<uint8_t>(frames.size() - 1));
    for (const std::vector<uint8_t>& f : frames) {
      // The length is split by 255, not 256: a length of 1000 would be stored as 3 and 235.
      bytes.push_back(kFrameBytes / 255);
      bytes.push_back(kFrameBytes % 255);
      std::vector<uint8_t> packed = PackFrame(f);
      bytes.insert(bytes.end(), packed.begin(), packed.end());
    }
  }
}

}  // namespace

// Module files are recognised first and the others go through the switch. bytes is replaced, not
// extended, and stays empty for an unknown number.
bool MakeFile(int n, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  if (IsModuleFile(n)) {
    bytes = MakeModule(n);
    return true;
  }
  switch (n) {
    case kPhotoFile:
      bytes.reserve(static_cast<size_t>(kPhotos) * kPhotoRecordBytes);
      for (int i = 0; i < kPhotos; ++i) {
        std::vector<uint8_t> photo = MakePhoto(i);
        bytes.insert(bytes.end(), photo.begin(), photo.end());
      }
      return true;
    case kAnimationFile:
      AnimationArchive(bytes);
      return true;
    case kRleFile:
      return RleArchive(bytes, error);
    case kBackgroundFile: {
      IndexedPicture bg = MakeReportBackground();
      // The show drops these bytes; with the report's own colours here the
      // file also looks right on its own.
      std::copy(kReportPalette.begin(), kReportPalette.end(), bg.palette.begin());
      Append(bytes, bg.palette, bg.pixels);
      return true;
    }
    case kPictureFile:
      bytes.reserve(static_cast<size_t>(kArchivePictures) * kPictureRecordBytes);
      for (int i = 0; i < kArchivePictures; ++i) {
        IndexedPicture p = MakeArchivePicture(i);
        Append(bytes, p.palette, p.pixels);
      }
      return true;
    default:
      error = "no such file";
      return false;
  }
}

}  // namespace kobrix::data
