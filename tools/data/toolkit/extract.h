// `kobrix-data extract`: a data set opened up as ordinary files and a page of
// pictures (tools/data/toolkit/pack.h builds it again from such a directory).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kobrix::data {

struct ExtractOptions {
  char speed_class = '2';  // the pace of the animated PNGs, with the mood
  char mood = '1';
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
