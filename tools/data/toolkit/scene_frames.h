// The report's scenes as the show shows them: the first frame of each caption
// box (the background, the photo, what the scene's animations leave beside
// it, the box and its text), taken from a run of the show's own program on
// the virtual clock with the menu answered 2, 2, 1. That is the run of
// `kobrix --headless --keys 2,2,1`, so each picture is the frame its
// --dump-frames writes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kobrix::data {

// The menu's answers of the run the scenes are taken from.
inline constexpr const char* kSceneRunKeys = "2,2,1";

struct SceneFrame {
  int scene = 0;                       // from 1
  uint64_t frame = 0;                  // its number in the run, as --dump-frames counts
  std::vector<uint8_t> pixels;         // 320x200 values of the picture memory
  std::array<uint8_t, 768> colours{};  // the colour table, 6-bit components
};

struct SceneFrames {
  std::vector<SceneFrame> scenes;  // scene 1 on, as far as asked and as far as the run came
  int script_scenes = 0;           // the scenes of the set's script
  // "" when every scene asked for is drawn; else why not: the script's faults
  // (one line each, "FILE:LINE: reason") or how the run ended before.
  std::string problem;
};

// The scenes of the data set in dir, as it plays (its REPORT.TXT, or the
// built-in script), up to scene `last` (0: all of them).
SceneFrames DrawSceneFrames(const std::filesystem::path& dir, int last = 0);

}  // namespace kobrix::data
