/*
 * Wraps one C file handle as the trace's sink and passes a finished run's text to the terminal;
 * with no file open, writes and flushes do nothing.
 */
#include "host/run_io.h"

#include <cerrno>
#include <cstring>

namespace kobrix {

TraceFile::~TraceFile() {
  if (file_) std::fclose(file_);
}

bool TraceFile::Open(const std::filesystem::path& file) {
  file_ = std::fopen(file.c_str(), "wb");
  return file_ != nullptr;
}

void TraceFile::Write(std::string_view lines) {
  if (file_) std::fwrite(lines.data(), 1, lines.size(), file_);
}

void TraceFile::Flush() {
  if (file_) std::fflush(file_);
}

bool OpenTrace(const std::filesystem::path& file, TraceFile& sink, Trace& trace) {
  if (file.empty()) return true;
  if (!sink.Open(file)) {
    std::fprintf(stderr, "kobrix: cannot write trace %s: %s\n", file.c_str(), std::strerror(errno));
    return false;
  }
  trace.SetSink(&sink);
  return true;
}

void WriteRunOutput(const RunOutcome& out) {
  std::fputs(out.stdout_text.c_str(), stdout);
  // stdout may be buffered and stderr is not, so this flush keeps the show's text ahead of the
  // message on a shared terminal.
  std::fflush(stdout);
  if (!out.stderr_text.empty()) std::fprintf(stderr, "%s\n", out.stderr_text.c_str());
}

}  // namespace kobrix
