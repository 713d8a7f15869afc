// The show's parts and captions as events for its hosts (display/show_events.h):
// where each part begins, with its title, and each caption box's text while
// it is on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/show_events.h"
#include "show/machine.h"

namespace kobrix {

struct ReportScene;

// The caption text of a scene of the report's script, line for line as its
// box shows it (from the very codes it draws).
std::vector<std::string> SceneCaptionLines(const ReportScene& scene);

// "Scene 12: THE DEMO COMPETITION": the scene's number and the first words of
// its caption (its first sentence, at most its first line).
std::string SceneTitle(int scene, const std::vector<std::string>& lines);
// The title of scene `number`'s part: SceneTitle, or the number and the
// title of the scene's own that its header gives.
std::string ScenePartTitle(int number, const ReportScene& scene);

// A part begins: its first frame is the next one shown. A scene's part
// names the scene of the script; its number is m.report_scene.
void AnnouncePart(Machine& m, PartKind kind, const ReportScene* scene = nullptr);
// The caption box of the current scene is drawn (its lines), or taken down.
void AnnounceCaption(Machine& m, const std::vector<std::string>& lines);
void AnnounceCaptionGone(Machine& m);

}  // namespace kobrix
