// The directory that `kobrix-data extract` writes and `kobrix-data pack`
// reads: every name comes from these tables, never from the data.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "tools/data/demo/records.h"

namespace kobrix::data::layout {

inline constexpr const char* kPictures = "pictures";      // KOBRIX09 and KOBRIX04
inline constexpr const char* kPhotos = "photos";          // KOBRIX01
inline constexpr const char* kAnimations = "animations";  // KOBRIX02
inline constexpr const char* kLarge = "640x480";          // KOBRIX03
inline constexpr const char* kMusic = "music";            // KOBRIX05 .. 08
inline constexpr const char* kScenes = "scenes";          // the report's scenes as the show shows them (not packed)
// The report's script: the set's REPORT.TXT, or the built-in script.
inline constexpr const char* kReportPath = "report.txt";

// KOBRIX09 record n: the opening picture, six closing pictures, then any
// further records the file holds.
inline std::string PictureName(int n) {
  if (n == 0) return "opening";
  if (n < kArchivePictures) return "closing-" + std::to_string(n);
  return "extra-" + std::to_string(n);
}
inline std::string PicturePath(int n) { return std::string(kPictures) + "/" + PictureName(n) + ".png"; }
inline constexpr const char* kBackgroundPath = "pictures/background.png";
// The background in the colours the show gives it, when its own differ.
inline constexpr const char* kBackgroundShownPath = "pictures/background-as-shown.png";

inline std::string Numbered(int n, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", digits, n);
  return buf;
}
inline std::string PhotoPath(int n) { return std::string(kPhotos) + "/photo-" + Numbered(n, 2) + ".png"; }
inline std::string AnimationName(int n) { return "animation-" + Numbered(n, 2); }
// The animated PNG of animation n, and its frames (f from 1) as still pictures.
inline std::string AnimationPath(int n) { return std::string(kAnimations) + "/" + AnimationName(n) + ".png"; }
inline std::string FramePath(int n, int f) {
  // Made at once: an archive may hold thousands of frames.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s/animation-%02d/frame-%03d.png", kAnimations, n, f);
  return buf;
}

// Scene n (from 1) of the report, as the first frame of its caption.
inline std::string ScenePath(int n) { return std::string(kScenes) + "/scene-" + Numbered(n, 2) + ".png"; }

// KOBRIX03 record r (0..10).
inline std::string LargeName(int r) {
  if (r == kRleOpeningRecord) return "opening";
  if (r == kRleClosingRecord) return "closing";
  return "overlay-" + std::to_string(r);
}
inline std::string LargePath(int r, const char* extension) {
  return std::string(kLarge) + "/" + LargeName(r) + extension;
}

// The modules by the mood that plays them (assets/data_files.h); file n is DataFileName(n).
struct ModuleEntry {
  int file;
  const char* name;
  const char* use;
};
inline constexpr std::array<ModuleEntry, 4> kModules = {{
    {MoodModuleFile(1), "mood-1-tulvo-makes-me-horny", "report music of mood 1, \"Tulvo makes me horny\""},
    {MoodModuleFile(2), "mood-2-it-was-violent-hard-core", "report music of mood 2, \"It was Violent Hard-Core\""},
    {MoodModuleFile(3), "mood-3-it-was-so-nice-it-makes-me-cry", "report music of mood 3, \"It was so nice it makes me cry\""},
    {kClosingModuleFile, "closing", "music of the closing"},
}};
inline std::string ModulePath(const ModuleEntry& m) { return std::string(kMusic) + "/" + m.name + ".mod"; }
// The module once through as kobrix plays it (extract --wav; not packed).
inline std::string ModuleWavPath(const ModuleEntry& m) { return std::string(kMusic) + "/" + m.name + ".wav"; }

}  // namespace kobrix::data::layout
