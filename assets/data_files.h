// The nine data files: their names, which holds what, and the geometry of
// their records. Everything that names a data file or a record's size (the
// readers, the show, the options, the tools, the fuzz targets) takes it from
// here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kobrix {

// File n, 1..9: "KOBRIX0n.RVX".
inline constexpr int kDataFileCount = 9;
inline constexpr std::array<const char*, kDataFileCount + 1> kDataFileNames = {
    "",  // no file 0
    "KOBRIX01.RVX", "KOBRIX02.RVX", "KOBRIX03.RVX", "KOBRIX04.RVX", "KOBRIX05.RVX",
    "KOBRIX06.RVX", "KOBRIX07.RVX", "KOBRIX08.RVX", "KOBRIX09.RVX",
};
inline std::string DataFileName(int n) { return n >= 1 && n <= kDataFileCount ? kDataFileNames[n] : ""; }
// "KOBRIX01.RVX to KOBRIX09.RVX", for messages.
inline constexpr const char* kDataFileRange = "KOBRIX01.RVX to KOBRIX09.RVX";

// Which file holds what.
inline constexpr int kPhotoFile = 1;       // photos
inline constexpr int kAnimationFile = 2;   // animations
inline constexpr int kRleFile = 3;         // the 640x480 pictures
inline constexpr int kBackgroundFile = 4;  // the report background
inline constexpr int kPictureFile = 9;     // the 320x200 pictures
inline constexpr const char* kPhotoArchive = kDataFileNames[kPhotoFile];
inline constexpr const char* kAnimationArchive = kDataFileNames[kAnimationFile];
inline constexpr const char* kRleArchive = kDataFileNames[kRleFile];
inline constexpr const char* kReportBackground = kDataFileNames[kBackgroundFile];
inline constexpr const char* kPictureArchive = kDataFileNames[kPictureFile];

// The modules: the report's music by the menu's mood (1..3), and the closing's.
inline constexpr std::array<int, 3> kMoodModuleFiles = {7, 6, 5};
inline constexpr int kClosingModuleFile = 8;
constexpr int MoodModuleFile(int mood) { return kMoodModuleFiles[static_cast<size_t>(mood - 1)]; }
constexpr bool IsModuleFile(int n) {
  return n == kClosingModuleFile || n == kMoodModuleFiles[0] || n == kMoodModuleFiles[1] || n == kMoodModuleFiles[2];
}

// A 320x200 picture record: a colour table of 6-bit components, then the pixels.
inline constexpr int kPaletteBytes = 768;
inline constexpr int kPicturePixels = 320 * 200;
inline constexpr int kPictureRecordBytes = kPaletteBytes + kPicturePixels;  // 64768

// A photo record: its pixels, rows top first, no palette.
inline constexpr int kPhotoWidth = 161;
inline constexpr int kPhotoHeight = 121;
inline constexpr int kPhotoRecordBytes = kPhotoWidth * kPhotoHeight;  // 19481

// An animation frame: a 2-byte length, then 4-bit pixels, kFrameWidth stored
// per row (doubled in width when drawn), the last pixel left out.
inline constexpr int kFrameWidth = 81;
inline constexpr int kFrameHeight = 121;
inline constexpr int kFramePixels = kFrameWidth * kFrameHeight;  // 9801
inline constexpr int kFrameBytes = (kFramePixels - 1) / 2;       // 4900
inline constexpr int kMaxFrameBytes = 10000;                     // the reader's buffer

// Byte offsets of animations 1..37 in the animation archive (index 0 unused).
extern const std::array<int32_t, 38> kAnimationOffsetTable;

// The records of the 640x480 archive that the show reads, back to back from
// offset 0: the opening picture (0), the closing overlays (1-9) and the
// closing picture (10).
inline constexpr int kRleOpeningRecord = 0;
inline constexpr int kRleFirstOverlay = 1;
inline constexpr int kRleLastOverlay = 9;
inline constexpr int kRleClosingRecord = 10;
constexpr bool IsRleOverlay(size_t r) {
  return r >= static_cast<size_t>(kRleFirstOverlay) && r <= static_cast<size_t>(kRleLastOverlay);
}
// An overlay's pixels of this value leave the picture under it as it is.
inline constexpr uint8_t kOverlayKeep = 254;
// Each record is a PCX file: a header the show skips, the run-length coded
// pixels, and the colour table in the record's last kPaletteBytes.
inline constexpr int kRleHeaderBytes = 128;
struct RleRecord {
  int32_t offset;
  int32_t size;
};
inline constexpr std::array<RleRecord, 11> kRleRecords = {{
    {0, 71521},
    {71521, 14652},
    {86173, 16124},
    {102297, 14335},
    {116632, 15947},
    {132579, 15946},
    {148525, 13925},
    {162450, 17904},
    {180354, 17005},
    {197359, 32096},
    {229455, 73784},
}};
// The archive's size: its records end to end.
inline constexpr int32_t kRleArchiveBytes = kRleRecords.back().offset + kRleRecords.back().size;  // 303239

}  // namespace kobrix
