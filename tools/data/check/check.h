// Examining a data directory: is every file there, long enough, and does each
// record the show reads look like what the show expects?
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "show/report_script.h"

namespace kobrix::data {

struct FileVerdict {
  std::string name;     // KOBRIX01.RVX ...
  std::string problem;  // "" when the file is fine
  // A module's problem does not stop the show, which plays that part without
  // music: then this says which part, and the problem is only a warning.
  std::string consequence;
  bool warning() const { return !consequence.empty(); }
};

// "" when dir is a directory, else what it is instead ("no such directory",
// "not a directory"), so that a wrong path gets one line, not nine.
std::string CheckDirectory(const std::filesystem::path& dir);

// One verdict per file, KOBRIX01.RVX to KOBRIX09.RVX in order, then for
// REPORT.TXT, when the set has its own script, one verdict, or one for each
// of its faults.
std::vector<FileVerdict> CheckDataSet(const std::filesystem::path& dir);

// A script's problem as a verdict's: "line N: reason", or the reason alone
// for the file as a whole.
std::string ScriptProblem(const ScriptError& error);

// The problem with the bytes of data file n (1..9), "" if none.
std::string CheckFile(int n, std::span<const uint8_t> bytes);

}  // namespace kobrix::data
