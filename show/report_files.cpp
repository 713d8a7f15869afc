// The script against the set's files, its captions drawn, and the built-in
// script.
#include <string>

#include "assets/dos_file.h"
#include "assets/readers.h"
#include "caption/caption.h"
#include "display/path_text.h"
#include "show/report_script.h"

namespace kobrix {

// Made at build time from show/report.txt by tools/caption_text.
extern const char kBuiltInReportBytes[];
extern const size_t kBuiltInReportSize;

// Holds each scene's animations and photo to the sizes of the two archives, where a negative size
// means the archive is missing. A missing archive is named once, at the first scene that needs it,
// and not again for each later scene.
ScriptErrors CheckReportScriptFiles(const ReportScript& script, const ScriptFileSizes& sizes) {
  ScriptErrors errors;
  bool animations_named = false, photos_named = false;
  for (const ReportScene& s : script.scenes) {
    for (uint8_t k = 0; k < s.animation_count; ++k) {
      const int n = s.animations[k];
      // The number can index the table because the parser passes on only scenes whose animations
      // lie in 1 to kScriptAnimations.
      const int64_t offset = kAnimationOffsetTable[static_cast<size_t>(n)];
      if (sizes.animations < 0) {
        if (!animations_named) {
          errors.push_back({s.line, "animation " + std::to_string(n) + ": " + kAnimationArchive + " is missing"});
        }
        animations_named = true;
        break;
      }
      if (offset >= sizes.animations) {
        errors.push_back({s.line, "there is no animation " + std::to_string(n) + " in " + kAnimationArchive +
                                      ": it ends at byte " + std::to_string(sizes.animations) +
                                      ", before the animation's offset " + std::to_string(offset)});
        // The first animation past the archive's end stands for the rest of the scene's; the photo
        // is still checked.
        break;
      }
    }
    if (sizes.photos < 0) {
      if (!photos_named) {
        errors.push_back({s.line, "photo " + std::to_string(s.photo) + ": " + kPhotoArchive + " is missing"});
      }
      photos_named = true;
      continue;
    }
    // Only whole records count: a file of two and a half records holds photos 0 and 1, and photo 2
    // is a fault.
    const int64_t photos = sizes.photos / kPhotoRecordBytes;
    if (s.photo >= photos) {
      errors.push_back({s.line, "there is no photo " + std::to_string(s.photo) + " in " + kPhotoArchive + ": " +
                                    (photos == 0 ? std::string("it holds no whole photo")
                                                 : "it holds photos 0 to " + std::to_string(photos - 1))});
    }
  }
  return errors;
}

std::shared_ptr<const ReportScript> CheckedReportScript(std::string_view bytes, const ScriptFileSizes& sizes,
                                                        ScriptErrors& errors) {
  ReportScript script = ParseReportScriptScenes(bytes, errors);
  // The scenes whose headers are sound are held to the files too, so that
  // one look names every fault.
  const ScriptErrors missing = CheckReportScriptFiles(script, sizes);
  // The parser's faults and the files' faults are joined before the list is sorted and cut, so the
  // limit applies to both together.
  errors.insert(errors.end(), missing.begin(), missing.end());
  BoundScriptErrors(errors);
  if (!errors.empty()) return nullptr;
  return std::make_shared<const ReportScript>(std::move(script));
}

std::string ScriptErrorLine(const std::string& file, const ScriptError& error) {
  std::string line = file;
  if (error.line > 0) line.append(":").append(std::to_string(error.line));
  return line.append(": ").append(error.reason);
}

std::string ScriptErrorLines(const std::string& file, const ScriptErrors& errors) {
  std::string lines;
  for (const ScriptError& e : errors) lines.append(lines.empty() ? "" : "\n").append(ScriptErrorLine(file, e));
  return lines;
}

// With the prefix "> ", two lines "a" and "b" become "> a" and "> b". Empty input still gives the
// prefix once, and a newline at the end gives a last line of the prefix alone.
std::string PrefixedLines(std::string_view prefix, std::string_view lines) {
  std::string out;
  while (true) {
    const size_t end = lines.find('\n');
    out.append(prefix).append(lines.substr(0, end));
    if (end == std::string_view::npos) return out;
    out.push_back('\n');
    lines.remove_prefix(end + 1);
  }
}

// A missing file is no fault: the built-in script stands in and present stays false. A failed read
// gives a reason and no script. The other outcomes go on to the parser, and whole is set only when
// the file was read completely.
ReportFile ReadReportFile(const std::filesystem::path& dir, const DataFileSizeOf& size_of) {
  ReportFile f;
  std::string reason;
  switch (ReadWholeDataFile(dir / kReportScriptFile, static_cast<size_t>(kMaxScriptBytes), f.bytes, reason)) {
    case WholeFile::Missing:
      f.script = BuiltInReportPointer();
      return f;
    case WholeFile::Failed:
      f.present = true;
      f.errors = {{0, reason}};
      return f;
    case WholeFile::Read:
      f.whole = true;
      break;
    case WholeFile::TooLarge:
      break;
  }
  f.present = true;
  // The archives are measured only for a script of the set's own; the built-in one is returned
  // above without this check.
  const ScriptFileSizes sizes{size_of(dir / kPhotoArchive), size_of(dir / kAnimationArchive)};
  f.script = CheckedReportScript(f.bytes, sizes, f.errors);
  return f;
}

std::shared_ptr<const ReportScript> LoadReportScript(const std::filesystem::path& dir, std::string& error,
                                                     const DataFileSizeOf& size_of) {
  ReportFile f = ReadReportFile(dir, size_of);
  // The error text is written only when there is no script; otherwise the caller's string stays as
  // it was.
  if (!f.script) error = ScriptErrorLines(ShownPath(dir / kReportScriptFile), f.errors);
  return f.script;
}

void DrawSceneCaption(uint8_t* screen, const ReportScene& scene) {
  const CaptionCall& c = scene.caption;
  // Drawing starts at index 1, as entry 0 is not part of the text: with 6 codes, entries 1 to 5
  // are drawn.
  DrawCaptionBox(scene.codes, screen, c.box, 1, static_cast<uint16_t>(scene.codes.size() - 1), c.x, c.y);
}

std::string_view BuiltInReportText() { return {kBuiltInReportBytes, kBuiltInReportSize}; }

// The text is parsed at the first call; later calls share the same script, which the static
// pointer keeps alive.
std::shared_ptr<const ReportScript> BuiltInReportPointer() {
  // Checked at build time: parsing it again cannot fail.
  static const std::shared_ptr<const ReportScript> script = [] {
    ScriptErrors e;
    return std::make_shared<const ReportScript>(*ParseReportScript(BuiltInReportText(), e));
  }();
  return script;
}

const ReportScript& BuiltInReport() { return *BuiltInReportPointer(); }

}  // namespace kobrix
