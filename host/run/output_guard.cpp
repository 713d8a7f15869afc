#include "host/run/output_guard.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "assets/data_files.h"
#include "display/path_text.h"
#include "host/cli/values.h"
#include "host/platform/output_file.h"
#include "host/platform/system.h"
#include "show/report_script.h"

namespace kobrix {
namespace {

using platform::FileIdentity;

// An output by the option that names it, and where its bytes would go.
struct Output {
  std::string option;
  std::filesystem::path path;
  std::optional<FileIdentity> file;  // what stands at the name now
  std::optional<FileIdentity> dir;   // the directory the file is, or would be, made in
  std::filesystem::path parent;      // that directory's path
  std::string name;                  // its name there
  // A device (/dev/null, a terminal) is no one's file: every output may go there.
  bool device() const { return file && file->kind == FileIdentity::Kind::kDevice; }
};

Output Place(std::string option, const std::filesystem::path& path) {
  Output o;
  o.option = std::move(option);
  o.path = path;
  o.file = platform::IdentifyFile(path);
  // The standard output (--trace -) is a file only by what it is.
  if (platform::OutputDescriptor(path)) return o;
  const std::filesystem::path target = platform::OutputTarget(path);
  o.parent = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  o.dir = platform::IdentifyFile(o.parent);
  o.name = PathText(target.filename());
  return o;
}

// The data files' names are ASCII, and so is the folding that matters here.
bool SameName(std::string_view a, std::string_view b, bool fold) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && !(fold && lower(a[i]) == lower(b[i]))) return false;
  }
  return true;
}

// A file the run reads: a data file, or the script of the report.
struct Input {
  std::string name;
  std::filesystem::path path;
  std::optional<FileIdentity> file;
};

std::string InputClash(const std::vector<Output>& outputs, const std::filesystem::path& data_dir) {
  std::vector<Input> inputs;
  for (int n = 1; n <= kDataFileCount + 1; ++n) {
    const std::string name = n <= kDataFileCount ? DataFileName(n) : std::string(kReportScriptFile);
    inputs.push_back({name, data_dir / name, platform::IdentifyFile(data_dir / name)});
  }
  const std::optional<FileIdentity> dir = platform::IdentifyFile(data_dir);
  std::optional<bool> folds;
  for (const Output& o : outputs) {
    for (const Input& in : inputs) {
      if (o.device()) continue;
      bool clash = o.file && in.file && in.file->SameFile(*o.file);
      if (!clash && dir && o.dir && o.dir->SameFile(*dir)) {
        if (!folds) folds = platform::NamesFoldCase(data_dir);
        clash = SameName(o.name, in.name, *folds);
      }
      if (clash) {
        return o.option + " " + ShownPath(o.path) + " is a file the run reads (" +
               (in.name == kReportScriptFile ? "the data set's script " : "the data file ") + ShownPath(in.path) + ")";
      }
    }
  }
  return "";
}

// Whether a and b are one file: the same file there now, or the same name in
// the same directory.
bool SameFile(const Output& a, const Output& b) {
  if (a.device() || b.device()) return false;
  if (a.file && b.file && a.file->SameFile(*b.file)) return true;
  return a.dir && b.dir && a.dir->SameFile(*b.dir) && SameName(a.name, b.name, platform::NamesFoldCase(a.parent));
}

std::string PairClash(const std::vector<Output>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (SameFile(outputs[i], outputs[j])) {
        return outputs[i].option + " " + ShownPath(outputs[i].path) + " and " + outputs[j].option + " " +
               ShownPath(outputs[j].path) + " name the same file";
      }
    }
  }
  return "";
}

// The frame whose file (frame-NNNNNN.png, .txt or .cells, as WriteFrameFile
// names them) a name in the dump directory is, or nullopt.
std::optional<uint64_t> DumpedFrame(const std::string& name, bool fold) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || !SameName(name.substr(0, 6), "frame-", fold)) return std::nullopt;
  const std::string ext = name.substr(dot);
  if (!SameName(ext, ".png", fold) && !SameName(ext, ".txt", fold) && !SameName(ext, ".cells", fold)) {
    return std::nullopt;
  }
  const std::string digits = name.substr(6, dot - 6);
  uint64_t n = 0;
  if (digits.size() < 6 || digits.size() > 19 || !ParseUnsigned(digits, n)) return std::nullopt;
  char shown[32];
  std::snprintf(shown, sizeof shown, "%06llu", static_cast<unsigned long long>(n));
  if (digits != shown) return std::nullopt;
  return n;
}

std::string DumpClash(const std::vector<Output>& outputs, const HeadlessOptions& options) {
  if (options.dump_dir.empty()) return "";
  const Output dump = Place("--dump", options.dump_dir);
  // Made at the start when it is not there: then its path tells.
  const auto normal = [](const std::filesystem::path& p) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(p, ec);
    return ((ec ? p : abs) / "").lexically_normal();
  };
  for (const Output& o : outputs) {
    const std::string both = o.option + " " + ShownPath(o.path) + " and --dump " + ShownPath(options.dump_dir);
    if (SameFile(o, dump)) return both + " name the same file";
    if (o.device()) continue;
    const bool in_dump = dump.file ? o.dir && o.dir->SameFile(*dump.file) : normal(o.parent) == normal(dump.path);
    if (!in_dump) continue;
    const std::optional<uint64_t> frame = DumpedFrame(o.name, platform::NamesFoldCase(o.parent));
    if (frame && options.dump_frames.Contains(*frame)) {
      return both + " name the same file (frame " + std::to_string(*frame) + ")";
    }
  }
  return "";
}

}  // namespace

std::string OutputClash(const RunOptions& run, const HeadlessOptions& outputs,
                        const std::filesystem::path& capture_file) {
  std::vector<Output> named;
  for (const auto& [option, path] : std::initializer_list<std::pair<const char*, const std::filesystem::path*>>{
           {"--capture", &capture_file},
           {"--trace", &run.trace_file},
           {"--audio", &outputs.audio_file},
           {"--subtitles", &outputs.subtitles_file},
           {"--chapters", &outputs.chapters_file}}) {
    if (!path->empty()) named.push_back(Place(option, *path));
  }
  std::string clash = InputClash(named, run.data_dir);
  if (clash.empty()) clash = PairClash(named);
  if (clash.empty()) clash = DumpClash(named, outputs);
  return clash;
}

bool CheckRunOutputs(const RunOptions& run, const HeadlessOptions& outputs, const std::filesystem::path& capture_file) {
  const std::string clash = OutputClash(run, outputs, capture_file);
  if (clash.empty()) return true;
  std::fprintf(stderr, "kobrix: %s\n", clash.c_str());
  return false;
}

}  // namespace kobrix
