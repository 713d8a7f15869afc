#include "host/window/data_notes.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "assets/data_files.h"
#include "display/display.h"
#include "display/path_text.h"
#include "host/cli/data_directory.h"
#include "host/platform/system.h"

namespace kobrix {
namespace {

// What is wrong with one file, or "".
std::string Problem(const std::filesystem::path& path) {
  std::string reason;
  int open_errno = 0;
  std::FILE* f = platform::OpenRegularFile(path, reason, &open_errno);
  if (!f) {
    if (open_errno == ENOENT) return "is missing";
    if (reason.starts_with("not a regular file")) return "is " + reason;
    return "cannot be opened: " + reason;
  }
  char chunk[1 << 16];
  size_t total = 0, n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) total += n;
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return "cannot be read to its end";
  if (total == 0) return "is empty";
  return "";
}

// Text for the screen's font: ASCII kept, anything else shown as '?'.
std::string ScreenText(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\r') continue;
    out.push_back(static_cast<unsigned char>(c) < 0x80 && c >= ' ' ? c : '?');
  }
  return out;
}

}  // namespace

std::vector<DataFileProblem> DataFileProblems(const std::filesystem::path& dir) {
  std::vector<DataFileProblem> problems;
  for (int n = 1; n <= kDataFileCount; ++n) {
    if (std::string what = Problem(dir / DataFileName(n)); !what.empty()) {
      problems.push_back({DataFileName(n), std::move(what)});
    }
  }
  return problems;
}

DataFileCheck::DataFileCheck(const std::filesystem::path& dir)
    : dir_(AbsoluteDir(dir)), problems_(std::async(std::launch::async, DataFileProblems, dir)) {}

void DataFileCheck::Tell(WindowHost& host) {
  std::string note;
  for (const DataFileProblem& p : problems_.get()) {
    std::fprintf(stderr, "kobrix: %s %s\n", PathText(dir_ / p.file).c_str(), p.what.c_str());
    note += (note.empty() ? "" : "\n") + p.file + " " + p.what;
  }
  if (!note.empty()) host.Note(WindowHost::NoteKind::kData, note);
}

bool EndsWithFileError(const RunOutcome& out) {
  return out.code == 1 || out.code == 100 || out.code == 103 || out.code == 203;
}

void HoldFileErrorScreen(WindowHost& host, const RunOutcome& out) {
  if (!EndsWithFileError(out)) return;
  try {
    host.EndShow();
    // The show's own text screen at its end, as its terminal would have it:
    // light grey on black, from the top.
    Display d(host, nullptr);
    d.SetVideoMode(3);
    TextConsole& t = d.text();
    for (size_t at = 0; at < out.stdout_text.size();) {
      const size_t end = std::min(out.stdout_text.find('\n', at), out.stdout_text.size());
      t.Write(ScreenText(std::string_view(out.stdout_text).substr(at, end - at)));
      t.EndLine();
      at = end + 1;
    }
    if (!out.stderr_text.empty()) {
      t.Write(ScreenText(out.stderr_text));
      t.EndLine();
    }
    // Keys typed before the end were the show's.
    while (host.TakeArrivedKey()) {
    }
    d.HoldScreen(WindowHost::kLastScreenHold);
  } catch (const ProgramExit&) {
    // The show is over: closing the window, Ctrl+Q or a signal only ends the wait.
  }
}

}  // namespace kobrix
