// What both run files (headless and window) do on the user's system: open the
// trace file the options name, and hand the show's output to the terminal.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/trace.h"
#include "show/program.h"
#include "show/report_script.h"

namespace kobrix {

// The trace's lines into a file. Every write is checked: after the first
// failure (a full disk) nothing more is written, and Close reports it.
class TraceFile final : public TraceSink {
 public:
  TraceFile() = default;
  ~TraceFile() override;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Returns false with errno set when the file cannot be written.
  bool Open(const std::filesystem::path& file);
  void Write(std::string_view lines) override;
  void Flush() override;
  // Flushes and closes; "" when every line reached the file, else why not.
  std::string Close();

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  int error_ = 0;  // errno of the first failed write
};

// With a file named, opens it and makes it the trace's sink; prints why and
// returns false when it cannot be written. Without one the trace stays off.
bool OpenTrace(const std::filesystem::path& file, TraceFile& sink, Trace& trace);

// What every run does before the show starts: the data set's report script is
// read (its REPORT.TXT, else the built-in one; false, said why, when it is
// refused), Ctrl+C and a kill end it at its next wait from here on, the trace
// opens (false, said why, when it cannot), and a data directory the show
// cannot play from at all is named.
bool StartRun(const std::filesystem::path& trace_file, const std::filesystem::path& data_dir, TraceFile& sink,
              Trace& trace, std::shared_ptr<const ReportScript>& report);

// The directory --dump names, made when missing; false, said why, when it
// cannot be made. An empty path asks for nothing.
bool MakeDumpDir(const std::filesystem::path& dir);

// The show's text output (the credit line or the run-time error report) to
// stdout, and its message for a modern terminal to stderr. "" when stdout took
// it all, else why not.
std::string WriteRunOutput(const RunOutcome& out);

// The exit code of a run whose outputs may have failed: each failure gets its
// line on stderr, and a show that ended well ends with 2 when one did (a
// failed show keeps its own code).
int ExitCode(int show_code, const std::vector<std::string>& output_errors);

}  // namespace kobrix
