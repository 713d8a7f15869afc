// The check target's input: a file number, a record number, then bytes that
// replace the demo data set's file from that record on. Shared with the seed
// maker, which writes the records of the demo set in this form.
#pragma once

#include <cstdint>

#include "assets/data_files.h"

namespace kobrix::fuzz {

inline int CheckFileNumber(uint8_t selector) { return 1 + selector % kDataFileCount; }

// Where the bytes go in data file n (1..9) for record selector r.
inline int64_t CheckRecordOffset(int n, uint8_t r) {
  switch (n) {
    case kPhotoFile:
      return int64_t{r % 78} * kPhotoRecordBytes;
    case kAnimationFile:
      return kAnimationOffsetTable[1 + r % 37];
    case kRleFile:
      return kRleRecords[r % kRleRecords.size()].offset;
    case kPictureFile:
      return int64_t{r % 7} * kPictureRecordBytes;
    default:
      return 0;  // the background and the modules are read whole
  }
}

}  // namespace kobrix::fuzz
