// `kobrix-data pack`: the nine data files built again from a directory laid
// out as `kobrix-data extract` writes it (tools/data/toolkit/layout.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kobrix::data {

// Writes the nine data files into out from a directory in that layout.
// Nothing is written when a problem is found; all problems are named, each
// with its file and what to change, and the last line says what became of
// out (a full disk leaves it as it was: all files are replaced or none).
// `notes` says what was adapted (a colour mapped, a PCX grown to its record's
// size).
// `script`, when given, tells whether the set got a REPORT.TXT.
bool Pack(const std::filesystem::path& src, const std::filesystem::path& out, std::vector<std::string>& problems,
          std::vector<std::string>& notes, bool* script = nullptr);

}  // namespace kobrix::data
