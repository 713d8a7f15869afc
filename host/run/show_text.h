// The show's parts and captions as text: collected from the show's events
// (display/show_events.h) at the times their frames are shown, and written as
// a chapter list and as SubRip or WebVTT subtitles. Headless runs, captures,
// the window and the page read the same events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/show_events.h"
#include "display/timebase.h"
#include "host/platform/output_file.h"

namespace kobrix {

struct Chapter {
  Ticks start = 0;
  int part = 0;
  std::string title;
};

struct Cue {
  Ticks on = 0;  // the first frame with the box
  Ticks off = 0;  // the first frame without it
  int scene = 0;
  std::vector<std::string> lines;  // as the box shows them, none empty
};

// A part of the show to jump to or stop at: by its number in the run, or the first of
// a kind (a scene by its number).
struct PartTarget {
  int part = -1;  // -1: by kind
  PartKind kind = PartKind::Scene;
  int scene = 0;
  bool Matches(const ShowEvent& e) const {
    return e.kind == ShowEvent::Kind::Part &&
           (part >= 0 ? e.part == part : e.part_kind == kind && (kind != PartKind::Scene || e.scene == scene));
  }
};

class ShowText {
 public:
  // Called with each cue as soon as its box is gone.
  void OnCue(std::function<void(const Cue&)> on_cue) { on_cue_ = std::move(on_cue); }
  void Add(const ShowEvent& event, Ticks at);
  // A box still on the screen when the run ends goes off at `end`.
  void Finish(Ticks end);
  const std::vector<Chapter>& chapters() const { return chapters_; }
  const std::vector<Cue>& cues() const { return cues_; }

 private:
  std::vector<Chapter> chapters_;
  std::vector<Cue> cues_;
  std::optional<Cue> open_;
  std::function<void(const Cue&)> on_cue_;
};

// Times in the files: whole milliseconds, rounded down as the trace's
// microseconds are, so every output agrees with the trace to the millisecond.
int64_t TicksToMillis(Ticks t);

enum class SubtitleFormat { SubRip, WebVtt };
// By the extension: .srt or .vtt, any case.
std::optional<SubtitleFormat> SubtitleFormatFor(const std::filesystem::path& file);
std::string SubtitleText(const std::vector<Cue>& cues, SubtitleFormat format);
// One "HH:MM:SS.mmm title" line for each part. The first starts at 0, as the
// video of a run does (and as video sites want a chapter list to).
std::string ChapterText(const std::vector<Chapter>& chapters);

// The --subtitles and --chapters files of a run: opened when the run starts
// (so a path that cannot be written ends it before the show), written whole
// when it ends.
class ShowTextFiles {
 public:
  // False, said why on stderr, when a file named cannot be written.
  bool Open(const std::filesystem::path& subtitles, const std::filesystem::path& chapters);
  ShowText& text() { return text_; }
  // Writes both and puts them in place; "" when they were written, else why not.
  std::string Close(Ticks end);

 private:
  struct File {
    std::filesystem::path path;
    platform::OutputFile out;
  };
  ShowText text_;
  File subtitles_, chapters_;
};

}  // namespace kobrix
