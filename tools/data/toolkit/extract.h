// `kobrix-data extract`, `pack` and `info`: a data set opened up as ordinary
// files and a page of pictures, and built again from such a directory.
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
bool Extract(const std::filesystem::path& dir, const std::filesystem::path& out, const ExtractOptions& options,
             std::vector<std::string>& problems);

// Writes the nine data files into out from a directory in that layout.
// Nothing is written when a problem is found; all problems are named, each
// with its file and what to change, and the last line says what became of
// out (a full disk leaves it as it was: all files are replaced or none). `notes` says what was adapted (a colour
// mapped, a PCX grown to its record's size).
bool Pack(const std::filesystem::path& src, const std::filesystem::path& out, std::vector<std::string>& problems,
          std::vector<std::string>& notes);

// A short summary of a data set for people; `playable` tells whether the
// show can play it.
std::string DescribeDataSet(const std::filesystem::path& dir, bool& playable);

}  // namespace kobrix::data
