// `kobrix-data extract`: a data set opened up as ordinary files and a page of
// pictures (tools/data/toolkit/pack.h builds it again from such a directory).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/data/common/png_io.h"

namespace kobrix::data {

// Where extract's files go: OUT by default. Each call returns "" or why
// the file cannot be written; `rel` is the file's name relative to OUT.
class ExtractOutput {
 public:
  virtual ~ExtractOutput() = default;
  virtual std::string Directory(const std::string& rel) = 0;
  virtual std::string File(const std::string& rel, std::span<const uint8_t> bytes) = 0;
  // An indexed picture (WriteIndexedPng) and an animation (WriteAnimatedPng).
  virtual std::string Picture(const std::string& rel, int width, int height, std::span<const uint8_t> pixels,
                              const Rgb8Palette& palette, int transparent = kNoTransparency) = 0;
  virtual std::string Animation(const std::string& rel, int width, int height,
                                const std::vector<std::vector<uint8_t>>& frames, const Rgb8Palette& palette,
                                uint16_t delay_num, uint16_t delay_den) = 0;
};

struct ExtractOptions {
  char speed_class = '2';  // the pace of the animated PNGs, with the mood
  char mood = '1';
  // Each module also as a WAV file, once through as kobrix plays it (the
  // music path of --audio), for the page to play.
  bool wav = false;
  // Not null: the files go there instead of OUT, from the calling thread,
  // and nothing of OUT is touched (the fuzz target keeps them in memory).
  ExtractOutput* output = nullptr;
};

// Writes the layout of tools/data/toolkit/layout.h, index.html and manifest.json
// into out. Whatever cannot be read or written is named in `problems` (one
// line each, the item first); everything else is still written. True when
// there is no problem.
// `files_written`, when given, gets how many files of OUT this run wrote.
bool Extract(const std::filesystem::path& dir, const std::filesystem::path& out, const ExtractOptions& options,
             std::vector<std::string>& problems, size_t* files_written = nullptr);

// The first name of the layout that out holds already (report.txt, a folder
// of pictures, index.html ...), or "" when it holds none: an author's edits
// are replaced only when asked.
std::string HeldLayoutName(const std::filesystem::path& out);

}  // namespace kobrix::data
