// What the window says of a data set it cannot play whole, for a user who
// started it from the desktop and reads no terminal: at start, a note naming
// each data file that is missing or cannot be read to its end; at a file
// error's end, the show's text for it held on the screen a moment. The show
// itself plays as it would, and ends with its own code.
#pragma once

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "host/window/host.h"
#include "show/program.h"

namespace kobrix {

// Each of the nine files that is missing, cannot be opened, is empty or
// cannot be read to its end, with what is wrong ("is missing"); none when all
// of them read whole.
struct DataFileProblem {
  std::string file;  // "KOBRIX01.RVX"
  std::string what;
};
std::vector<DataFileProblem> DataFileProblems(const std::filesystem::path& dir);

// Reads the files on a thread of its own from its start, so the window opens
// meanwhile; Tell names the problems in a note and on stderr.
class DataFileCheck {
 public:
  explicit DataFileCheck(const std::filesystem::path& dir);
  void Tell(WindowHost& host);

 private:
  std::filesystem::path dir_;
  std::future<std::vector<DataFileProblem>> problems_;
};

// Whether a run ended with a file error of the show: 1 (the 640x480
// pictures), 100 or 103 (the run-time error when the music starts), or the
// run-time error 203 (no memory).
bool EndsWithFileError(const RunOutcome& out);

// After such an end, holds a text screen with what a terminal got (the show's
// run-time error report, then the line naming the failure) for 3 s, as the
// credit line is held, or until a key, a click or the window's close.
void HoldFileErrorScreen(WindowHost& host, const RunOutcome& out);

}  // namespace kobrix
