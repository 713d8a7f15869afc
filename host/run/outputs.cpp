/*
 * Starts and ends a run on the user's side. StartRun loads the report script and then has
 * OpenTrace attach a TraceFile to the trace; while the show plays, trace lines gather in memory
 * and go to the output file in blocks. EndRun closes that trace, prints the show's text and hands
 * the collected errors to ExitCode. Errors travel as strings in which "" means success, so several
 * failures can be reported together at the end.
 */
#include "host/run/outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "display/path_text.h"
#include "host/cli/data_directory.h"
#include "host/platform/system.h"
#include "host/run/end_signal.h"

namespace kobrix {

TraceFile::~TraceFile() = default;

std::string TraceFile::Open(const std::filesystem::path& file) {
  path_ = file;
  return out_.Open(file, platform::OutputFile::Accepts::kFileOrStream);
}

void TraceFile::Write(std::string_view lines) {
  if (!out_.is_open() || !error_.empty()) return;
  pending_.append(lines);
  // Lines go out in blocks of at least 64 << 10 = 65536 bytes, which spares a write per call; a
  // shorter rest waits for Flush or Close.
  if (pending_.size() >= (64 << 10)) Flush();
}

void TraceFile::Flush() {
  if (!out_.is_open() || !error_.empty() || pending_.empty()) return;
  error_ = out_.Write(std::span(reinterpret_cast<const unsigned char*>(pending_.data()), pending_.size()));
  // Cleared after a failed write too: those lines are dropped, and error_ keeps later ones from
  // piling up in memory.
  pending_.clear();
}

std::string TraceFile::Close() {
  if (!out_.is_open()) return "";
  // The last block may be the one that fails, so it is flushed before error_ decides between
  // Commit and Abandon.
  Flush();
  std::string why = error_;
  if (why.empty()) {
    why = out_.Commit();
  } else {
    out_.Abandon();
  }
  return why.empty() ? "" : "cannot write trace " + ShownPath(path_) + ": " + why;
}

bool OpenTrace(const std::filesystem::path& file, TraceFile& sink, Trace& trace) {
  if (file.empty()) return true;
  if (const std::string why = sink.Open(file); !why.empty()) {
    std::fprintf(stderr, "kobrix: cannot write trace %s: %s\n", ShownPath(file).c_str(), why.c_str());
    return false;
  }
  // The trace is handed the sink's address, so the sink must outlive the trace's use of it.
  trace.SetSink(&sink);
  return true;
}

bool StartRun(const std::filesystem::path& trace_file, const std::filesystem::path& data_dir, TraceFile& sink,
              Trace& trace, std::shared_ptr<const ReportScript>& report, bool no_data_box) {
  std::string error;
  // Loaded before the trace opens, so a refused script ends the run with no trace file begun.
  report = LoadReportScript(data_dir, error);
  if (!report) {
    std::fprintf(stderr, "%s\n", PrefixedLines("kobrix: ", error).c_str());
    return false;
  }
  InstallEndSignals();
  if (!OpenTrace(trace_file, sink, trace)) return false;
  if (const std::string notice = DataDirNotice(data_dir); !notice.empty()) {
    std::fprintf(stderr, "%s\n", notice.c_str());
    // Started from the desktop, with no console to read the line in: a box
    // that says what to do there.
    if (no_data_box && !platform::HasUserStderr()) {
      std::string text = "kobrix finds none of its data files KOBRIX01.RVX to KOBRIX09.RVX in " +
                         PathText(AbsoluteDir(data_dir)) + ".\n\nTo make the demo data set, open a command prompt " +
                         "in kobrix's folder and run:\n\n    kobrix-data make\n\n";
      if (const std::filesystem::path user = UserDataDir(); !user.empty()) {
        text += "It goes to " + PathText(user) + ", where kobrix finds it. ";
      }
      text += "A data set of your own is found in kobrix's folder, or named with --data FOLDER.";
      platform::ShowMessage("kobrix: no data", text);
    }
  }
  return true;
}

bool MakeDumpDir(const std::filesystem::path& dir) {
  if (dir.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "kobrix: cannot make the dump directory %s: %s\n", ShownPath(dir).c_str(),
                 ec ? ec.message().c_str() : "not a directory");
    return false;
  }
  return true;
}

// DIFFERENCE(stdout-checked): a credit line that cannot be written is a failure
// of the run, not a success.
std::string WriteRunOutput(const RunOutcome& out) {
  // Cleared so that an older error is not reported as this one; EIO stands in when a failed call
  // sets nothing.
  errno = 0;
  // An output that went to the standard output (--trace -) has it to itself.
  const bool written =
      platform::StandardOutputTaken() || (std::fputs(out.stdout_text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0);
  const int error = errno ? errno : EIO;
  if (!out.stderr_text.empty()) std::fprintf(stderr, "%s\n", out.stderr_text.c_str());
  if (written) return "";
  return std::string("cannot write to standard output: ") + std::strerror(error);
}

int ExitCode(int show_code, const std::vector<std::string>& output_errors) {
  for (const std::string& e : output_errors) {
    if (!e.empty()) std::fprintf(stderr, "kobrix: %s\n", e.c_str());
  }
  // The signal outranks the rest: signal 2 gives 130 even when an output failed. Without one, show
  // code 0 with a failure gives 2, and show code 1 stays 1.
  if (const int sig = EndSignal()) return 128 + sig;
  const bool failed = std::any_of(output_errors.begin(), output_errors.end(), [](const auto& e) { return !e.empty(); });
  return failed && show_code == 0 ? 2 : show_code;
}

int EndRun(const RunOutcome& out, TraceFile& trace, std::vector<std::string> output_errors) {
  // Put in front, so a trace failure is named before the caller's errors and standard output's
  // comes last.
  output_errors.insert(output_errors.begin(), trace.Close());
  output_errors.push_back(WriteRunOutput(out));
  return ExitCode(out.code, output_errors);
}

}  // namespace kobrix
