// What both run files (headless and window) do on the user's system: open the
// trace file the options name, and hand the show's output to the terminal.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "display/trace.h"
#include "show/program.h"

namespace kobrix {

// The trace's lines into a file.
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

 private:
  std::FILE* file_ = nullptr;
};

// With a file named, opens it and makes it the trace's sink; prints why and
// returns false when it cannot be written. Without one the trace stays off.
bool OpenTrace(const std::filesystem::path& file, TraceFile& sink, Trace& trace);

// The show's text output (the credit line or the run-time error report) to
// stdout, and its message for a modern terminal to stderr.
void WriteRunOutput(const RunOutcome& out);

}  // namespace kobrix
