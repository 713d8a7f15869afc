// `kobrix-data info`: what a data set holds, in a few lines for people.
#include <algorithm>
#include <cstdio>

#include "assets/readers.h"
#include "tools/data/check/check.h"
#include "tools/data/toolkit/info.h"
#include "tools/data/common/file_io.h"
#include "tools/data/toolkit/layout.h"
#include "tools/data/music/info.h"
#include "tools/data/common/pcx.h"
#include "tools/data/demo/records.h"
#include "tools/data/toolkit/show_view.h"

namespace kobrix::data {
namespace {

// Turns a data set directory into the text that the info command prints, and decides whether the
// show can play it. DescribeDataSet takes the verdicts of CheckDataSet, reads the numbered files
// itself and lets Holds word their contents from the bytes. Verdicts are matched to files by
// position: index n - 1 for file n, and index 9 onward for the report script. `playable` starts
// true and can only turn false on the way.
std::string Plural(int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Photos and pictures are counted by dividing the size, so a cut-off last record does not count;
// animations, PCX pictures and modules are decoded to see what is really readable.
std::string Holds(int n, const std::vector<uint8_t>& b) {
  const auto size = static_cast<int64_t>(b.size());
  switch (n) {
    case kPhotoFile:
      return Plural(size / kPhotoRecordBytes, "photo", "photos") +
             " of 161x121 (the report shows 37 of photos 1 to 77)";
    case kAnimationFile: {
      int animations = 0;
      int64_t frames = 0;
      for (int a = 1; a <= kAnimations; ++a) {
        // Animation numbers run from 1 and index the offset table directly. One that yields no
        // frames is left out of the count.
        const DrawnAnimation drawn = DrawAnimation(b, kAnimationOffsetTable[a]);
        animations += drawn.frames.empty() ? 0 : 1;
        frames += static_cast<int64_t>(drawn.frames.size());
      }
      return Plural(animations, "animation", "animations") + " of 37, " + Plural(frames, "frame", "frames") +
             " of 162x121 in 16 colours";
    }
    case kRleFile: {
      int readable = 0;
      for (const RleRecord& r : kRleRecords) {
        // The bounds test has to come before the span is made, since a short file would otherwise
        // give a span past its end.
        if (static_cast<size_t>(r.offset) + r.size <= b.size() &&
            CheckPcxCoding(std::span(b.data() + r.offset, static_cast<size_t>(r.size))).empty()) {
          ++readable;
        }
      }
      return std::to_string(readable) +
             " of 11 PCX pictures of 640x480: the VESA path's opening, 9 credit "
             "overlays and its closing";
    }
    case kBackgroundFile: return size >= kPictureRecordBytes ? "the report background, 320x200" : "no whole picture";
    case kPictureFile:
      return Plural(size / kPictureRecordBytes, "picture", "pictures") +
             " of 320x200 with their palettes: the VGA path's opening and 6 closing pictures";
    default: {
      // Every other file number is taken as a module. Its use is looked up before the load result
      // is tested, so the line names the part of the show even when the module fails.
      const ModuleInfo m = ReadModuleInfo(b);
      std::string use;
      for (const layout::ModuleEntry& e : layout::kModules) {
        if (e.file == n) use = e.use;
      }
      if (!m.loaded) return use + ": " + m.problem;
      return use + ": \"" + m.title + "\", " + std::to_string(m.channels) + " channels, " +
             ModuleLengthText(m.seconds);
    }
  }
}

// Module titles are the data's own bytes: only printable ASCII goes to the terminal.
std::string Printable(const std::string& s) {
  std::string out;
  // One byte in gives one character out: 0x1B or 0xE9 becomes a question mark. A line break is
  // replaced too, so a title cannot split the line.
  for (char c : s) out += c >= 0x20 && c < 0x7F ? c : '?';
  return out;
}

}  // namespace

std::string DescribeDataSet(const std::filesystem::path& dir, bool& playable) {
  std::string out = "Data set in " + dir.string() + "\n";
  std::vector<FileVerdict> verdicts = CheckDataSet(dir);
  playable = true;
  std::vector<uint8_t> bytes;
  for (int n = 1; n <= kDataFileCount; ++n) {
    const FileVerdict& v = verdicts[static_cast<size_t>(n - 1)];
    std::string line = "  " + v.name + "  ";
    const uintmax_t most = IsModuleFile(n) ? kLargestModule : kLargestDataFile;
    if (std::string why; !ReadWholeFile(dir / v.name, bytes, &why, most)) {
      // The verdict's own problem is preferred; the read error is the fallback when the check
      // found nothing wrong.
      line += v.problem.empty() ? "cannot be read: " + why : v.problem;
    } else {
      line += std::to_string(bytes.size()) + " bytes, " + Printable(Holds(n, bytes));
      if (!v.problem.empty()) line += std::string("\n      ") + (v.warning() ? "warning: " : "problem: ") + v.problem;
    }
    if (v.warning()) line += "; " + v.consequence;
    playable = playable && (v.problem.empty() || v.warning());
    out += line + "\n";
  }
  // The script: the set's own, refused, or the built-in one.
  if (verdicts.size() > 9) {
    const FileVerdict& v = verdicts[9];
    const ReportFile report = ReadReportFile(dir);
    std::string line = "  " + v.name + "    " + std::to_string(report.bytes.size()) + " bytes, the report's script";
    if (report.script) line += ": " + std::to_string(report.script->scenes.size()) + " scenes";
    // Script entries have no warning case here: one problem among them makes the set unplayable.
    for (size_t k = 9; k < verdicts.size(); ++k) {
      if (verdicts[k].problem.empty()) continue;
      line += "\n      problem: " + verdicts[k].problem;
      playable = false;
    }
    out += line + "\n";
  } else {
    out += "  (no " + std::string(kReportScriptFile) + ": the built-in script plays, " +
           std::to_string(BuiltInReport().scenes.size()) + " scenes)\n";
  }
  const bool silent_parts = std::any_of(verdicts.begin(), verdicts.end(), [](const FileVerdict& v) { return v.warning(); });
  out += playable ? (silent_parts ? "The show can play this set, without music where a warning says.\n"
                                  : "The show can play this set.\n")
                  : "The show cannot play this set (kobrix-data check names each problem).\n";
  return out;
}

}  // namespace kobrix::data
