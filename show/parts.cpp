/*
 * Turns the show's progress into events for its host: a title for each part, and a scene's caption
 * text while its box is up. AnnouncePart advances m.part, and the caption events repeat that
 * number, so a part has to be announced before its captions. Scene numbers come from
 * m.report_scene, which the caller sets beforehand.
 */
#include "show/parts.h"

#include <algorithm>
#include <span>

#include "caption/caption.h"
#include "show/report_script.h"

namespace kobrix {

std::vector<std::string> SceneCaptionLines(const ReportScene& scene) {
  // Code 0 of the table is not drawn.
  return CaptionLines(std::span<const uint8_t>(scene.codes).subspan(std::min<size_t>(1, scene.codes.size())));
}

std::string SceneTitle(int scene, const std::vector<std::string>& lines) {
  std::string title = "Scene " + std::to_string(scene);
  size_t first = 0;
  while (first < lines.size() && lines[first].find_first_not_of(' ') == std::string::npos) ++first;
  // A caption with no lines, or only blank ones, gives the bare "Scene 4"; past this point
  // lines[first] has a character other than a space.
  if (first == lines.size()) return title;
  std::string words = lines[first].substr(lines[first].find_first_not_of(' '));
  // The first sentence: a question or an exclamation keeps its mark.
  for (size_t i = 0; i < words.size(); ++i) {
    const char c = words[i];
    // A mark counts only before a space or at the line's end: "AT 10.30 WE" is not cut at its
    // point.
    const bool ends = i + 1 == words.size() || words[i + 1] == ' ';
    if (ends && (c == '.' || c == ':' || c == '?' || c == '!')) {
      // "HELLO. WE CAME" becomes "HELLO", while "WHO? ME" becomes "WHO?".
      words.resize(c == '?' || c == '!' ? i + 1 : i);
      break;
    }
  }
  while (!words.empty() && (words.back() == ',' || words.back() == '-' || words.back() == ' ')) words.pop_back();
  return words.empty() ? title : title + ": " + words;
}

std::string ScenePartTitle(int number, const ReportScene& scene) {
  // A title of the scene's own stands in place of its caption's first words.
  if (!scene.title.empty()) return "Scene " + std::to_string(number) + ": " + scene.title;
  return SceneTitle(number, SceneCaptionLines(scene));
}

namespace {

std::string PartTitle(const Machine& m, PartKind kind, const ReportScene* scene) {
  switch (kind) {
    case PartKind::Menu: return "Setup menu";
    case PartKind::Opening: return "Opening";
    case PartKind::Scene:
      // Without a scene the empty list of lines leaves the number alone as the title.
      return scene ? ScenePartTitle(m.report_scene, *scene) : SceneTitle(m.report_scene, {});
    case PartKind::Closing:
      return m.settings.video_path == VideoPath::Vesa640 ? "Closing (640x480)" : "Closing (320x200)";
    case PartKind::Credits: return "Credit screen";
  }
  return "";
}

}  // namespace

void AnnouncePart(Machine& m, PartKind kind, const ReportScene* scene) {
  ShowEvent event;
  event.kind = ShowEvent::Kind::Part;
  // m.part starts at -1, so the first part announced is number 0.
  event.part = ++m.part;
  event.part_kind = kind;
  event.scene = kind == PartKind::Scene ? m.report_scene : 0;
  event.text = PartTitle(m, kind, scene);
  m.display.Announce(std::move(event));
}

namespace {

void SendCaptionEvent(Machine& m, ShowEvent::Kind kind, std::string text) {
  ShowEvent event;
  event.kind = kind;
  event.part = m.part;
  event.part_kind = PartKind::Scene;
  event.scene = m.report_scene;
  event.text = std::move(text);
  m.display.Announce(std::move(event));
}

}  // namespace

void AnnounceCaption(Machine& m, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  SendCaptionEvent(m, ShowEvent::Kind::CaptionOn, std::move(text));
}

void AnnounceCaptionGone(Machine& m) { SendCaptionEvent(m, ShowEvent::Kind::CaptionOff, ""); }

}  // namespace kobrix
