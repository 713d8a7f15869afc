// What every run (headless, window, capture) does on the user's system at its
// start and its end: the trace file the options name, the show's output to
// the terminal, each failed output named once, and the exit code.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/trace.h"
#include "host/platform/output_file.h"
#include "show/program.h"
#include "show/report_script.h"

namespace kobrix {

// The trace's lines into a file (or /dev/null, or a FIFO that is read). Every
// write is checked: after the first failure (a full disk) nothing more is
// written, and Close reports it. The file appears at its name only when
// Close has written it whole.
class TraceFile final : public TraceSink {
 public:
  TraceFile() = default;
  ~TraceFile() override;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // "" when open, else why the file cannot be written.
  std::string Open(const std::filesystem::path& file);
  void Write(std::string_view lines) override;
  void Flush() override;
  // Flushes and closes; "" when every line reached the file, else why not.
  std::string Close();

 private:
  platform::OutputFile out_;
  std::string pending_;  // lines not yet written
  std::filesystem::path path_;
  std::string error_;  // why the first failed write failed
};

// With a file named, opens it and makes it the trace's sink; prints why and
// returns false when it cannot be written. Without one the trace stays off.
bool OpenTrace(const std::filesystem::path& file, TraceFile& sink, Trace& trace);

// What every run does before the show starts: the data set's report script is
// read (its REPORT.TXT, else the built-in one; false, said why, when it is
// refused), Ctrl+C and a kill end it at its next wait from here on, the trace
// opens (false, said why, when it cannot), and a data directory the show
// cannot play from at all is named (on stderr, and in a box for a user
// without a console unless no_data_box is false: the window's first start
// has asked about it already).
bool StartRun(const std::filesystem::path& trace_file, const std::filesystem::path& data_dir, TraceFile& sink,
              Trace& trace, std::shared_ptr<const ReportScript>& report, bool no_data_box = true);

// The directory --dump names, made when missing; false, said why, when it
// cannot be made. An empty path asks for nothing.
bool MakeDumpDir(const std::filesystem::path& dir);

// The show's text output (the credit line or the run-time error report) to
// stdout, unless an output of the run went there, and its message for a
// modern terminal to stderr. "" when stdout took it all, else why not.
std::string WriteRunOutput(const RunOutcome& out);

// The exit code of a run whose outputs may have failed: each failure gets its
// line on stderr, and a show that ended well ends with 2 when one did (a
// failed show keeps its own code). A run that an end signal reached ends with
// that signal's code, wherever it arrived.
int ExitCode(int show_code, const std::vector<std::string>& output_errors);

// How every run ends, after its own outputs are complete (their errors in
// output_errors, "" for each that was written): the trace is closed, the
// show's output written, each failure named once, and the exit code returned.
int EndRun(const RunOutcome& out, TraceFile& trace, std::vector<std::string> output_errors = {});

}  // namespace kobrix
