// The layer rule over the source tree (docs/hacking.md): the show's layers
// include only what lies below them, never SDL or another platform library,
// never host/; only host/, tools/ and the data-file layer of assets/ open a
// file by name; and on the platform side each role folder of host/ includes
// only the folders below it, the hosts never each other, and each platform
// library is included by the one folder that speaks to it (the Windows API by
// host/platform/, which every host folder may use).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing.h"

namespace kobrix {
namespace {

namespace fs = std::filesystem;

// Headers of the platform and of the libraries only hosts use, by prefix.
const char* const kSdl[] = {"SDL", "X11/"};
const char* const kDbus[] = {"dbus/"};
const char* const kFfmpeg[] = {"libav", "libswscale/", "libswresample/"};
const char* const kEmscripten[] = {"emscripten"};
// The music's libraries: the module player and the loudness meter.
const char* const kModuleLibrary[] = {"libopenmpt/", "ebur128.h"};
const char* const kPng[] = {"png.h"};
const char* const kWindowsApi[] = {"windows.h", "Windows.h", "shellapi.h", "winbase.h", "io.h", "direct.h"};

// What each folder may include of the tree (itself included) and which of
// the platform headers; a folder of the platform side is named with its role
// folder ("host/cli"), so that host/ folders are told apart.
struct Layer {
  const char* dir;
  std::set<std::string> may_include;
  std::vector<const char*> platform = {};
  bool opens_files = false;  // may open a file of the system by name
};
#define KOBRIX_CORE "display", "assets", "caption", "show"
#define KOBRIX_HOST_BASE KOBRIX_CORE, "host/platform"
#define KOBRIX_BELOW_HOSTS KOBRIX_HOST_BASE, "host/cli", "host/picture", "host/run", "host/music"
const Layer kLayers[] = {
    {"display", {"display"}},
    {"assets", {"display", "assets"}},
    {"caption", {"display", "caption"}},
    {"show", {KOBRIX_CORE}},
    {"host/platform", {"display", "host/platform"}, {std::begin(kWindowsApi), std::end(kWindowsApi)}, true},
    {"host/cli", {KOBRIX_HOST_BASE, "host/cli"}, {}, true},
    {"host/picture", {KOBRIX_HOST_BASE, "host/cli", "host/picture"}, {std::begin(kPng), std::end(kPng)}, true},
    {"host/run", {KOBRIX_HOST_BASE, "host/cli", "host/picture", "host/run"}, {}, true},
    {"host/music",
     {KOBRIX_HOST_BASE, "host/cli", "host/music"},
     {std::begin(kModuleLibrary), std::end(kModuleLibrary)},
     true},
    // The live player of the window and the page: below both, and opens nothing by name.
    {"host/live", {KOBRIX_HOST_BASE, "host/cli", "host/picture", "host/run", "host/live"}, {}, false},
    {"host/headless", {KOBRIX_BELOW_HOSTS, "host/headless"}, {}, true},
    {"host/window",
     {KOBRIX_BELOW_HOSTS, "host/live", "host/window"},
     {kSdl[0], kSdl[1], kDbus[0]},
     true},
    {"host/capture", {KOBRIX_BELOW_HOSTS, "host/capture"}, {std::begin(kFfmpeg), std::end(kFfmpeg)}, true},
    {"host/web", {KOBRIX_BELOW_HOSTS, "host/live", "host/web"}, {std::begin(kEmscripten), std::end(kEmscripten)}, true},
    {"host/app",
     {KOBRIX_BELOW_HOSTS, "host/live", "host/headless", "host/window", "host/capture", "host/web", "host/app"},
     {},
     true},
    // A file straight in host/ belongs to no role: everything it includes is a breach.
    {"host", {}, {}, true},
};
#undef KOBRIX_BELOW_HOSTS
#undef KOBRIX_HOST_BASE
#undef KOBRIX_CORE

// The tree's own folders: an include that starts with one is a project header.
const std::set<std::string> kProjectDirs = {"display", "assets", "caption", "show", "host", "tools", "tests", "bench"};

const std::vector<std::vector<const char*>> kPlatformHeaders = {
    {std::begin(kSdl), std::end(kSdl)},
    {std::begin(kDbus), std::end(kDbus)},
    {std::begin(kFfmpeg), std::end(kFfmpeg)},
    {std::begin(kEmscripten), std::end(kEmscripten)},
    {std::begin(kModuleLibrary), std::end(kModuleLibrary)},
    {std::begin(kPng), std::end(kPng)},
    {std::begin(kWindowsApi), std::end(kWindowsApi)}};

bool StartsWithAny(const std::string& header, const std::vector<const char*>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* prefix) { return header.starts_with(prefix); });
}

bool IsPlatformHeader(const std::string& header) {
  return std::any_of(kPlatformHeaders.begin(), kPlatformHeaders.end(),
                     [&](const auto& prefixes) { return StartsWithAny(header, prefixes); });
}

// The folder an include of the tree names: its top folder, or for host/ its
// role folder ("host/cli/options.h" is host/cli; "host/run.h" is host).
std::string FolderOf(const std::string& header) {
  const size_t first = header.find('/');
  const std::string top = header.substr(0, first);
  if (top != "host") return top;
  const size_t second = header.find('/', first + 1);
  return second == std::string::npos ? top : header.substr(0, second);
}

// Calls that open a file of the system by its name, and the stream types that do.
const std::set<std::string> kOpenCalls = {"fopen", "freopen", "open", "openat", "creat", "opendir"};
const std::set<std::string> kFileTypes = {"fstream", "ifstream", "ofstream", "filebuf"};

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first call or type in the line that opens a file, or "".
std::string FileOpenIn(const std::string& line) {
  for (size_t i = 0; i < line.size();) {
    if (!IsWordChar(line[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < line.size() && IsWordChar(line[i])) ++i;
    const std::string word = line.substr(start, i - start);
    if (kFileTypes.contains(word)) return word;
    if (!kOpenCalls.contains(word)) continue;
    // A member called open (file.open(), stream->open()) is some object's own business.
    size_t before = start;
    while (before > 0 && line[before - 1] == ' ') --before;
    if (before > 0 && (line[before - 1] == '.' || line[before - 1] == '>')) continue;
    size_t after = i;
    while (after < line.size() && line[after] == ' ') ++after;
    if (after < line.size() && line[after] == '(') return word + "()";
  }
  return "";
}

// The header an #include line names, or "".
std::string IncludedHeader(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return "";
  const size_t end = line.find(line[i] == '<' ? '>' : '"', i + 1);
  return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// The data-file layer of assets/: the one place below host/ that opens files.
bool IsDataFileLayer(const fs::path& relative) {
  return relative.parent_path() == "assets" && relative.filename().string().starts_with("dos_file");
}

// The text with comments blanked; with `strings`, string and character
// literals are blanked too. Line ends stay, so line numbers still count.
std::string Blank(const std::string& text, bool strings) {
  std::string out = text;
  size_t i = 0;
  auto blank_to = [&](size_t end) {
    for (; i < end && i < out.size(); ++i) {
      if (out[i] != '\n') out[i] = ' ';
    }
  };
  while (i < out.size()) {
    if (out.compare(i, 2, "//") == 0) {
      blank_to(out.find('\n', i));
    } else if (out.compare(i, 2, "/*") == 0) {
      const size_t end = out.find("*/", i + 2);
      blank_to(end == std::string::npos ? end : end + 2);
    } else if (out.compare(i, 2, "R\"") == 0) {
      // A raw string runs to its delimiter: )DELIM"
      const size_t open = std::min(out.find('(', i), out.size());
      std::string close(1, ')');
      close.append(out, i + 2, open - i - 2);
      close.push_back('"');
      const size_t found = out.find(close, open);
      const size_t end = found == std::string::npos ? out.size() : found + close.size();
      if (strings) {
        blank_to(end);
      } else {
        i = end;
      }
    } else if (out[i] == '"' || out[i] == '\'') {
      const char quote = out[i];
      size_t end = i + 1;
      while (end < out.size() && out[end] != quote && out[end] != '\n') end += out[end] == '\\' ? 2 : 1;
      if (strings) {
        blank_to(end + 1);
      } else {
        i = end + 1;
      }
    } else {
      ++i;
    }
  }
  return out;
}

// The layer a file of the tree belongs to: the one of its deepest folder
// (a file of host/window/ is host/window's, not host's).
const Layer& LayerOf(const fs::path& relative) {
  const Layer* best = &kLayers[0];
  size_t best_length = 0;
  const std::string path = relative.generic_string();
  for (const Layer& layer : kLayers) {
    const std::string dir = std::string(layer.dir) + "/";
    if (path.starts_with(dir) && dir.size() > best_length) {
      best = &layer;
      best_length = dir.size();
    }
  }
  return *best;
}

// One line per breach of the rule: "FILE:LINE: what".
std::vector<std::string> Breaches(const fs::path& root) {
  std::vector<std::string> found;
  for (const Layer& layer : kLayers) {
    if (!fs::is_directory(root / layer.dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer.dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".cc" && ext != ".hpp")) continue;
      const fs::path relative = fs::relative(entry.path(), root);
      if (&LayerOf(relative) != &layer) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::istringstream code(Blank(text, false));
      std::istringstream bare(Blank(text, true));
      std::string line, bare_line;
      for (int n = 1; std::getline(code, line) && std::getline(bare, bare_line); ++n) {
        const std::string at = relative.string() + ":" + std::to_string(n) + ": ";
        const std::string header = IncludedHeader(line);
        if (!header.empty()) {
          const std::string top = header.substr(0, header.find('/'));
          const std::string folder = FolderOf(header);
          if (IsPlatformHeader(header)) {
            if (!StartsWithAny(header, layer.platform)) found.push_back(at + "includes the platform header " + header);
          } else if (header.find('/') != std::string::npos && kProjectDirs.contains(top) &&
                     !layer.may_include.contains(folder)) {
            found.push_back(at + layer.dir + "/ includes " + header + " from " + folder + "/");
          }
        } else if (!layer.opens_files && !IsDataFileLayer(relative)) {
          if (const std::string call = FileOpenIn(bare_line); !call.empty()) {
            found.push_back(at + "opens a file by name (" + call + "); only host/, tools/ and assets/dos_file do");
          }
        }
      }
    }
  }
  return found;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(LayerRule, TheSourceTreeKeepsIt) {
  const fs::path root = testing::SourceDir();
  ASSERT_TRUE(fs::is_regular_file(root / "show/program.cpp")) << root;
  const auto breaches = Breaches(root);
  EXPECT_TRUE(breaches.empty()) << Joined(breaches);
}

TEST(LayerRule, EachKindOfBreachIsFoundAndAllowedCodeIsNot) {
  struct Case {
    const char* file;
    const char* code;
    bool breach;
  };
  const Case cases[] = {
      {"display/a.cpp", "#include <SDL2/SDL.h>", true},
      {"show/a.h", "  #  include \"SDL.h\"", true},
      {"caption/a.cpp", "#include <emscripten/emscripten.h>", true},
      {"show/a.cpp", "#include \"host/run.h\"", true},
      {"assets/a.cpp", "#include \"show/machine.h\"", true},
      {"caption/a.h", "#include \"show/report_script.h\"", true},
      {"display/a.h", "#include \"assets/readers.h\"", true},
      {"assets/a.cpp", "#include \"caption/caption.h\"", true},
      {"show/sub/a.cpp", "#include \"tools/data/common/pcx.h\"", true},
      {"show/a.cpp", "std::FILE* f = std::fopen(name, \"rb\");", true},
      {"display/a.cpp", "std::ofstream out(path);", true},
      {"caption/a.cpp", "std::ifstream in(path, std::ios::binary);", true},
      {"assets/readers.cpp", "const int fd = ::open(path, O_RDONLY);", true},
      {"show/a.cpp", "if (open(path, 0) < 0) return;", true},
      {"show/a.cpp", "#include \"caption/caption.h\"\n#include \"assets/readers.h\"\n#include <cstdio>", false},
      {"show/a.cpp", "// fopen would open; \"open(\" in a string:\nputs(\"fopen(x)\"); /* open( */", false},
      {"show/a.cpp", "f.Open(name); file->open(x); DosFile::Reopen(y);", false},
      {"assets/dos_file.cpp", "std::fopen(path, \"rb\"); ::open(path, O_RDONLY);", false},
      {"assets/dos_file_posix.cpp", "const int fd = open(path, O_RDONLY);", false},
      {"host/window/a.cpp", "#include <SDL2/SDL.h>\n#include \"show/program.h\"\nstd::fopen(f, \"wb\");", false},
      // The platform side: each platform library in its one folder.
      {"host/headless/a.cpp", "#include <SDL.h>", true},
      {"host/run/a.cpp", "#include <libavcodec/avcodec.h>", true},
      {"host/cli/a.cpp", "#include <emscripten.h>", true},
      {"host/window/a.cpp", "#include <libopenmpt/libopenmpt.hpp>", true},
      {"host/capture/a.cpp", "#include <png.h>", true},
      {"host/capture/a.cpp", "#include <libavformat/avformat.h>\n#include <libswscale/swscale.h>", false},
      {"host/web/a.cpp", "#include <emscripten/emscripten.h>", false},
      {"host/music/a.cpp", "#include <libopenmpt/libopenmpt.hpp>", false},
      {"host/music/a.cpp", "#include <ebur128.h>", false},
      {"host/capture/a.cpp", "#include <ebur128.h>", true},
      {"host/picture/a.cpp", "#include <png.h>", false},
      // Role folders below the hosts include only what is below them.
      {"host/cli/a.cpp", "#include \"host/run/outputs.h\"", true},
      {"host/picture/a.cpp", "#include \"host/music/timed.h\"", true},
      {"host/music/a.h", "#include \"host/picture/png.h\"", true},
      {"host/run/a.cpp", "#include \"host/headless/run.h\"", true},
      {"host/run/a.cpp", "#include \"host/cli/options.h\"\n#include \"host/picture/png.h\"\n#include <cstdio>", false},
      // The hosts never include each other; the programs include them all.
      {"host/capture/a.cpp", "#include \"host/headless/run.h\"", true},
      {"host/window/a.cpp", "#include \"host/web/keys.h\"", true},
      {"host/web/a.cpp", "#include \"host/window/keys.h\"", true},
      {"host/live/a.cpp", "#include \"host/window/host.h\"", true},
      {"host/live/a.h", "#include \"host/web/host.h\"", true},
      {"host/live/a.cpp", "#include \"host/capture/encoder.h\"", true},
      {"host/live/a.cpp", "#include \"host/headless/run.h\"", true},
      {"host/live/a.cpp", "#include \"host/run/show_text.h\"\n#include \"show/program.h\"", false},
      {"host/window/a.cpp", "#include \"host/live/replay.h\"", false},
      {"host/web/a.cpp", "#include \"host/live/player.h\"", false},
      {"host/window/a.cpp", "#include \"host/web/host.h\"", true},
      {"host/headless/a.cpp", "#include \"host/app/capture_handoff.h\"", true},
      {"host/app/a.cpp", "#include \"host/window/run.h\"\n#include \"host/capture/run.h\"\n#include \"host/run/outputs.h\"", false},
      // A file straight in host/ has no role.
      {"host/a.cpp", "#include \"host/cli/options.h\"", true},
      // The Windows API only in host/platform/, which includes nothing of the hosts.
      {"assets/dos_file.cpp", "#include <windows.h>", true},
      {"host/window/a.cpp", "#include <Windows.h>", true},
      {"host/platform/a.cpp", "#include \"host/cli/options.h\"", true},
      {"host/platform/windows.cpp", "#include <windows.h>\n#include <shellapi.h>\n#include \"display/path_text.h\"", false},
      {"host/cli/a.cpp", "#include \"host/platform/system.h\"", false},
      {"tools/x/a.cpp", "#include \"show/report_script.h\"\nstd::ofstream out(f);", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.code);
    testing::TempDir dir;
    fs::create_directories((dir / c.file).parent_path());
    std::ofstream(dir / c.file) << c.code << "\n";
    const auto breaches = Breaches(dir.path());
    EXPECT_EQ(breaches.size(), c.breach ? 1u : 0u) << Joined(breaches);
    if (c.breach && !breaches.empty()) {
      EXPECT_EQ(breaches[0].rfind(c.file, 0), 0u) << breaches[0];
    }
  }
}

}  // namespace
}  // namespace kobrix
