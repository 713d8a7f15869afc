/*
 * Turns show events into the words and one-line texts of the trace; Display asks for a line only
 * while the trace is active.
 */
#include "display/show_events.h"

namespace kobrix {

const char* PartKindName(PartKind kind) {
  switch (kind) {
    case PartKind::Menu: return "menu";
    case PartKind::Opening: return "opening";
    case PartKind::Scene: return "scene";
    case PartKind::Closing: return "closing";
    case PartKind::Credits: return "credits";
  }
  return "?";
}

std::string EventTraceText(const ShowEvent& event) {
  switch (event.kind) {
    case ShowEvent::Kind::Part:
      return "part " + std::to_string(event.part) + " " + event.text;
    case ShowEvent::Kind::CaptionOn: {
      // One field: the lines joined by '|', which no caption can hold.
      std::string line = "caption on " + std::to_string(event.scene) + " ";
      for (char c : event.text) line.push_back(c == '\n' ? '|' : c);
      // Drops the mark left by the last line's own ending: "A\nB\n" becomes "A|B". Empty text
      // leaves the line ending in a space.
      if (!line.empty() && line.back() == '|') line.pop_back();
      return line;
    }
    case ShowEvent::Kind::CaptionOff:
      return "caption off " + std::to_string(event.scene);
  }
  return "";
}

}  // namespace kobrix
