// What the show says about its content as it runs: where each of its parts
// begins and when each caption box is on the screen, with its text. The
// display hands each event to the trace and the host at the first frame that
// shows it, so chapters, subtitles and jumps all read the same events.
#pragma once

#include <cstdint>
#include <string>

namespace kobrix {

// The parts of a run, in the order they come: the setup menu, the opening,
// the report's scenes, the closing, the credit screen.
enum class PartKind : uint8_t { Menu, Opening, Scene, Closing, Credits };

struct ShowEvent {
  enum class Kind : uint8_t { Part, CaptionOn, CaptionOff };
  Kind kind = Kind::Part;
  // The part's number in the run: 0 the menu, 1 the opening, 2.. the scenes,
  // then the closing and the credit screen. A caption's is its scene's.
  int part = 0;
  PartKind part_kind = PartKind::Menu;
  int scene = 0;  // 1.. for a scene and its caption, else 0
  // A part's title; a caption's lines, each ended by '\n' (empty when off).
  std::string text;
};

// "menu", "opening", "scene", "closing", "credits": the trace's names.
const char* PartKindName(PartKind kind);
// The event's trace line, without its time: "part N TITLE", "caption on SCENE
// LINE|LINE...", "caption off SCENE".
std::string EventTraceText(const ShowEvent& event);

}  // namespace kobrix
