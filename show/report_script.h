// The report's script: which scenes, in which order, the animations and the
// photo each shows and its caption box, position and text. The built-in one is
// show/report.txt compiled in; a data set may bring its own as REPORT.TXT, in
// the same form (docs/authoring.md). The show reads its scenes from a script
// object only, so everything that knows the scenes follows the file.
//
// Plain C++ over caption/caption_data.h, so the build step that compiles the
// built-in script applies the very rules the show applies at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/dos_file.h"

namespace kobrix {

inline constexpr const char* kReportScriptFile = "REPORT.TXT";
// Bounds of a script: a file is read to at most kMaxScriptBytes, and holds 1
// to kMaxScenes scenes.
inline constexpr int64_t kMaxScriptBytes = 1 << 20;
inline constexpr int kMaxScenes = 255;
inline constexpr int kMaxSceneAnimations = 3;
// The numbers the show's readers know: animations 1..37 of the offset table;
// photos are records of their file, as many as it holds.
inline constexpr int kScriptAnimations = 37;
// A script's faults are all named, up to this many.
inline constexpr int kMaxScriptErrors = 20;
// A scene's own title is at most this many characters.
inline constexpr int kMaxTitleCharacters = 60;

struct CaptionCall {
  uint16_t box, x, y;
};

struct ReportScene {
  std::array<uint16_t, kMaxSceneAnimations> animations{};  // the first `animation_count` are played in order
  uint8_t animation_count = 0;
  int32_t photo = 0;
  CaptionCall caption{};
  // The caption's glyph codes laid out as the renderer's tables: index 0
  // unused, codes 1..size-1.
  std::vector<uint8_t> codes{0};
  std::vector<std::string> text;  // the caption's lines as written
  std::string note;               // what the header says after its ']'
  // The header's `title` clause, which names the scene's part (its chapter,
  // the trace's part line, the page's title) in place of the caption's first
  // words; "" when it has none.
  std::string title;
  int line = 0;                   // the header's line in the file
};

struct ReportScript {
  std::vector<ReportScene> scenes;
};

// Where a script breaks a rule: its line (from 1; 0 for the file as a whole)
// and why.
struct ScriptError {
  int line = 0;
  std::string reason;
  bool operator==(const ScriptError&) const = default;
};
// Every fault of a script, in the order of its lines: at most
// kMaxScriptErrors, and when there are more, one more entry for the file as
// a whole that says so. Empty when the script is fine.
using ScriptErrors = std::vector<ScriptError>;

// The script in `bytes`, or why not. Checks everything that needs no data
// file: the form, the numbers' ranges, that each box lies on the screen and
// that its text fits it. Never reads outside `bytes`, whatever they hold.
std::optional<ReportScript> ParseReportScript(std::string_view bytes, ScriptErrors& errors);
// What both build on: every scene whose header breaks no rule (its text may),
// and the faults in line order, up to one more than kMaxScriptErrors.
ReportScript ParseReportScriptScenes(std::string_view bytes, ScriptErrors& errors);
// The faults in line order (the file's own last), cut to kMaxScriptErrors
// with the entry that says there are more.
void BoundScriptErrors(ScriptErrors& errors);

// The sizes of the data files whose records a script names; -1 for a file
// that is missing.
struct ScriptFileSizes {
  int64_t photos = -1;      // KOBRIX01.RVX
  int64_t animations = -1;  // KOBRIX02.RVX
};
// Each scene whose animation or photo is not in the set's files (a missing
// file is named once, at the first scene that needs it); empty when the
// files hold everything.
ScriptErrors CheckReportScriptFiles(const ReportScript& script, const ScriptFileSizes& sizes);

// Everything a start-up does with a file's bytes: parse, then check the set's
// files. nullptr, with every fault in line order, when a rule is broken.
std::shared_ptr<const ReportScript> CheckedReportScript(std::string_view bytes, const ScriptFileSizes& sizes,
                                                        ScriptErrors& errors);
// The one line that names the file, the line (none for the file as a whole)
// and the reason: "FILE:LINE: reason".
std::string ScriptErrorLine(const std::string& file, const ScriptError& error);
// One such line for each fault, joined by '\n' (no line end after the last).
std::string ScriptErrorLines(const std::string& file, const ScriptErrors& errors);
// Each line of `lines` begun with `prefix`, as a program prints a message of
// several lines ("kobrix: ").
std::string PrefixedLines(std::string_view prefix, std::string_view lines);

// A data set's REPORT.TXT as the show finds it in `dir`.
struct ReportFile {
  bool present = false;  // the set has one (else the built-in script plays)
  std::string bytes;     // what it holds, up to just over kMaxScriptBytes
  bool whole = false;    // the bytes are the whole file (read, and within the bound)
  // The script the show plays from this set: the built-in one when there is
  // no file, nullptr when the file is refused (why in `error`).
  std::shared_ptr<const ReportScript> script;
  ScriptErrors errors;
};
// How a start-up learns the size of a data file (-1: none): from the file
// system, or from a host that knows the sizes before the files have arrived.
using DataFileSizeOf = std::function<int64_t(const std::filesystem::path&)>;
ReportFile ReadReportFile(const std::filesystem::path& dir, const DataFileSizeOf& size_of = DataFileSize);

// The script of the data set in `dir` (as ReadReportFile); nullptr, with the
// ScriptErrorLines of its full path in `error`, when the file is refused.
std::shared_ptr<const ReportScript> LoadReportScript(const std::filesystem::path& dir, std::string& error,
                                                     const DataFileSizeOf& size_of = DataFileSize);

// Draws the scene's caption box onto a 320x200 Screen.
void DrawSceneCaption(uint8_t* screen, const ReportScene& scene);

// The built-in script, show/report.txt, as its bytes and parsed.
std::string_view BuiltInReportText();
const ReportScript& BuiltInReport();
std::shared_ptr<const ReportScript> BuiltInReportPointer();

}  // namespace kobrix
