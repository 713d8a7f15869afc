// Everything a run of the show works on, in one place, so that a test can
// start from a fresh machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/asset_context.h"
#include "show/music_player.h"
#include "show/report_script.h"

namespace kobrix {

// VideoPath: the menu's answer to the video question.
enum class VideoPath : uint8_t { NotChosen, Vesa640, Vga320 };

struct ShowSettings {
  char speed_class = 0;     // SpeedClass: '1'..'3'
  VideoPath video_path = VideoPath::NotChosen;
  char mood = 0;            // Mood: '1'..'3'
  uint8_t frame_delay = 0;  // FrameDelay
  std::string music_file;   // MusicFile
};

// The readers' parts (display, fades, files, their buffers) come from the
// AssetContext, which the readers take.
struct Machine : AssetContext {
  Machine(Host& host, Trace* trace, std::filesystem::path data_dir, MusicBackend& music_backend)
      : AssetContext(host, trace, std::move(data_dir)), music(display, files, music_backend) {}

  MusicPlayer music;
  ShowSettings settings;
  // The report's script: the built-in one unless the host gives the data set's.
  std::shared_ptr<const ReportScript> report = BuiltInReportPointer();
  // The report's scene on screen (from 1), 0 outside them: for a progress display.
  int report_scene = 0;
  // The number of the part under way (show/parts.h), -1 before the menu.
  int part = -1;
};

// The run's early end with a file error found by the 640x480 readers:
// music stopped if it plays, text mode, exit code 1, nothing printed but the
// detail of the failure (the file and what failed) on stderr.
[[noreturn]] void EndWithFileError(Machine& m, const std::string& detail);

}  // namespace kobrix
