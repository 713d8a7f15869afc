/*
 * Carries a parsed start point into what a live run needs: the jump to begin with, its text in the
 * option's own form, and a message when its scene is past the report's last.
 */
#include "host/live/jump.h"

#include <cstdio>

#include "show/report_script.h"

namespace kobrix {

std::optional<PartTarget> StartPart(const StartPoint& start) {
  if (start.kind == StartPoint::Kind::Time) return std::nullopt;
  PartTarget part;
  part.kind = start.kind == StartPoint::Kind::Closing ? PartKind::Closing : PartKind::Scene;
  part.scene = start.scene;
  return part;
}

LiveJump JumpTo(const StartPoint& start) {
  LiveJump jump;
  // For a part the target stays 0, so the search for it begins at the show's start.
  if (start.kind == StartPoint::Kind::Time) jump.target = start.time;
  jump.part = StartPart(start);
  return jump;
}

std::string StartPointText(const StartPoint& start) {
  switch (start.kind) {
    case StartPoint::Kind::Scene:
      return "scene:" + std::to_string(start.scene);
    case StartPoint::Kind::Closing:
      return "closing";
    case StartPoint::Kind::Time:
      break;
  }
  // Milliseconds are as exact as anyone types a start.
  const int64_t ms = TicksToMicros(start.time) / 1000;
  // 95500 ms gives "95", then ".500" trimmed to ".5". The remainder is not zero here, so the
  // trimming stops before the point.
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms % 1000));
    text += fraction;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

std::string StartBeyondReport(const StartPoint& start, const ReportScript& report) {
  // Scenes count from 1, so a number equal to the size is the last scene.
  if (start.kind != StartPoint::Kind::Scene || static_cast<size_t>(start.scene) <= report.scenes.size()) return "";
  return "the report has " + std::to_string(report.scenes.size()) + " scenes";
}

}  // namespace kobrix
