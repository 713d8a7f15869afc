/*
 * Judges the files of a data set by the layout the show reads and words each problem for a person.
 * CheckDataSet loads the numbered files one after another into a shared buffer and hands the bytes
 * to CheckFile, which picks a checker by file number. An empty string means no problem throughout,
 * and the checkers here return at the first one they meet. The report script comes last and may
 * add several verdicts under one name. CheckDataSet does not test the folder itself: a missing one
 * shows as missing files unless the caller asks CheckDirectory first.
 */
#include "tools/data/check/check.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "assets/dos_file.h"
#include "assets/readers.h"
#include "tools/data/common/file_io.h"
#include "tools/data/common/pcx.h"
#include "tools/data/demo/records.h"
#include "tools/data/music/modules.h"

namespace kobrix::data {
namespace {

std::string Num(int64_t v) { return std::to_string(v); }

// need is the file length required up to the end of the named part, not the number of bytes
// lacking.
std::string TooShort(size_t have, int64_t need, const std::string& what) {
  return "too short: " + Num(static_cast<int64_t>(have)) + " bytes, but " + what + " needs " + Num(need);
}

std::string CheckPictures(std::span<const uint8_t> b) {
  const int64_t need = int64_t{kArchivePictures} * kPictureRecordBytes;
  if (static_cast<int64_t>(b.size()) < need) return TooShort(b.size(), need, "the show's 7 pictures");
  for (int n = 0; n < kArchivePictures; ++n) {
    size_t at = static_cast<size_t>(n) * kPictureRecordBytes;
    for (int i = 0; i < 768; ++i) {
      // A record opens with 256 colours of three components, each held in the VGA's six bits, so
      // 63 is the highest value.
      if (b[at + i] > 63) {
        return "picture " + Num(n) + ": palette byte " + Num(i) + " is " + Num(b[at + i]) + ", above 63";
      }
    }
  }
  return "";
}

std::string CheckBackground(std::span<const uint8_t> b) {
  if (b.size() < static_cast<size_t>(kPictureRecordBytes)) return TooShort(b.size(), kPictureRecordBytes, "the background");
  return "";
}

std::string CheckPhotos(std::span<const uint8_t> b) {
  const int64_t need = int64_t{kPhotos} * kPhotoRecordBytes;
  if (static_cast<int64_t>(b.size()) < need) return TooShort(b.size(), need, "photos 0 to 77");
  return "";
}

// An animation is a count byte followed by its frames, each a two-byte length and that many bytes.
// The offset table is read from index 1.
std::string CheckAnimations(std::span<const uint8_t> b) {
  const int64_t size = static_cast<int64_t>(b.size());
  for (int n = 1; n <= kAnimations; ++n) {
    const int64_t start = kAnimationOffsetTable[n];
    const std::string who = "animation " + Num(n) + " (offset " + Num(start) + ")";
    if (start >= size) return TooShort(b.size(), start + 1, "animation " + Num(n));
    // The byte stores one less than the number of frames: 0 means 1 frame, 255 means 256.
    const int frames = b[static_cast<size_t>(start)] + 1;
    const int64_t end = n < kAnimations ? kAnimationOffsetTable[n + 1] : size;
    if (n < kAnimations) {
      const int64_t span = end - start - 1;
      const int expected = static_cast<int>(span / (kFrameBytes + 2));
      // A gap that is a whole number of shortest frames fixes the count. With a gap of 1 + 10 *
      // (kFrameBytes + 2) bytes, 10 frames are expected, so a count byte of 9 passes and 10 is
      // reported. Any other gap holds longer frames, and the walk below settles it.
      if (span % (kFrameBytes + 2) == 0 && frames != expected) {
        return who + ": count byte " + Num(frames - 1) + " means " + Num(frames) + " frames, the table's spacing " +
               Num(expected);
      }
    }
    int64_t at = start + 1;
    for (int f = 0; f < frames; ++f) {
      if (at + 2 > size) return TooShort(b.size(), at + 2, who + ", frame " + Num(f + 1));
      // The first byte weighs 255, not 256: bytes 2 and 10 give 2 * 255 + 10 = 520.
      const int length = b[static_cast<size_t>(at)] * 255 + b[static_cast<size_t>(at) + 1];
      if (length < kFrameBytes || length > kMaxFrameBytes) {
        return who + ", frame " + Num(f + 1) + ": length " + Num(length) + " bytes, not " + Num(kFrameBytes) + " to " +
               Num(kMaxFrameBytes);
      }
      // The step covers the length bytes too. The test after it proves that the frame's data lies
      // inside the file before the next length is read.
      at += 2 + length;
      if (at > size) return TooShort(b.size(), at, who + ", frame " + Num(f + 1));
    }
    // The last animation has no successor to meet, so bytes after its final frame are accepted.
    if (n < kAnimations && at != end) {
      return who + ": its " + Num(frames) + " frames end at " + Num(at) + ", not at the next animation's offset " +
             Num(end);
    }
  }
  return "";
}

std::string CheckRleArchive(std::span<const uint8_t> b) {
  if (b.size() < static_cast<size_t>(kRleArchiveBytes)) return TooShort(b.size(), kRleArchiveBytes, "the 11 pictures");
  for (size_t r = 0; r < kRleRecords.size(); ++r) {
    // The length test above is what keeps this span inside the file, as long as the table's
    // records end within kRleArchiveBytes.
    std::span<const uint8_t> record(b.data() + kRleRecords[r].offset, static_cast<size_t>(kRleRecords[r].size));
    std::string why = CheckPcxCoding(record);
    if (!why.empty()) return "record " + Num(static_cast<int64_t>(r)) + " (offset " + Num(kRleRecords[r].offset) + "): " + why;
  }
  return "";
}

// What the show plays without music when module file n cannot be played.
std::string SilentPart(int n) {
  // A module that belongs to none of the three moods is taken as the closing's, so n must already
  // be a module file's number.
  for (int mood = 1; mood <= 3; ++mood) {
    if (MoodModuleFile(mood) == n) return "the report plays without music in mood " + std::to_string(mood);
  }
  return "the closing plays without music";
}

}  // namespace

std::string CheckFile(int n, std::span<const uint8_t> bytes) {
  if (IsModuleFile(n)) {
    std::string why = CheckModule(bytes);
    return why.empty() ? "" : "module: " + why;
  }
  switch (n) {
    case kPhotoFile: return CheckPhotos(bytes);
    case kAnimationFile: return CheckAnimations(bytes);
    case kRleFile: return CheckRleArchive(bytes);
    case kBackgroundFile: return CheckBackground(bytes);
    case kPictureFile: return CheckPictures(bytes);
    default: return "not a file of the show";
  }
}

std::string CheckDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  const auto status = std::filesystem::status(dir, ec);
  // Tested before ec, because status may set ec for a missing path as well, and the system's
  // message would then replace this one.
  if (status.type() == std::filesystem::file_type::not_found) return "no such directory";
  if (ec) return ec.message();
  if (status.type() != std::filesystem::file_type::directory) return "not a directory";
  return "";
}

std::vector<FileVerdict> CheckDataSet(const std::filesystem::path& dir) {
  std::vector<FileVerdict> out;
  // One buffer for the nine files, with room for the largest at once: each
  // page of it is the kernel's work to give, and that was most of a check.
  std::string bytes;
  // Starting from 0 keeps a negative size out of the unsigned cast below, where it would become
  // huge.
  int64_t largest = 0;
  for (int n = 1; n <= kDataFileCount; ++n) largest = std::max(largest, DataFileSize(dir / DataFileName(n)));
  bytes.reserve(static_cast<size_t>(std::min(static_cast<uintmax_t>(largest), kLargestDataFile)) + 1);
  for (int n = 1; n <= kDataFileCount; ++n) {
    FileVerdict v{DataFileName(n), "", ""};
    const bool module = IsModuleFile(n);
    std::error_code ec;
    const std::filesystem::path file = dir / v.name;
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
      v.problem = "missing";
    } else if (status.type() != std::filesystem::file_type::regular) {
      // The show opens only regular files; reading a FIFO would also block here.
      v.problem = "not a regular file";
    } else if (std::string why; !ReadWholeFile(file, bytes, &why, module ? kLargestModule : kLargestDataFile)) {
      // The show loads no module over its bound: that part plays without music.
      const uintmax_t size = std::filesystem::file_size(file, ec);
      // The size is asked for again only to word the failure. When that fails too, file_size
      // returns the largest uintmax_t, so ec must be tested or the message would claim an
      // oversized module.
      v.problem = module && !ec && size > kLargestModule
                      ? "module: too large: " + Num(static_cast<int64_t>(size)) + " bytes, the show loads at most " +
                            Num(static_cast<int64_t>(kLargestModule))
                      : "cannot be read: " + why;
    } else {
      // The span points into the shared buffer and holds only until the next file is read; the
      // verdict keeps its own text.
      v.problem = CheckFile(n, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    if (!v.problem.empty() && IsModuleFile(n)) v.consequence = SilentPart(n);
    out.push_back(std::move(v));
  }
  // The show's own start-up check, by the same code.
  if (const ReportFile report = ReadReportFile(dir); report.present) {
    // A script that parsed gets one entry with no problem; a data set without the file gets no
    // entry at all.
    if (report.script) out.push_back({kReportScriptFile, "", ""});
    for (const ScriptError& e : report.errors) out.push_back({kReportScriptFile, ScriptProblem(e), ""});
  }
  return out;
}

// A line number of 0 or below marks an error that belongs to no single line, so the reason stands
// alone.
std::string ScriptProblem(const ScriptError& error) {
  return error.line > 0 ? "line " + Num(error.line) + ": " + error.reason : error.reason;
}

}  // namespace kobrix::data
