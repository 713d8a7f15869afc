// The layer rule over the source tree (docs/hacking.md): the show's layers
// include only what lies below them, never SDL or another platform library,
// never host/; and only host/, tools/ and the data-file layer of assets/ open
// a file by name.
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

// What each layer may include of the tree, itself included.
struct Layer {
  const char* dir;
  std::set<std::string> may_include;
};
const Layer kLayers[] = {
    {"display", {"display"}},
    {"assets", {"display", "assets"}},
    {"caption", {"display", "caption"}},
    {"show", {"display", "assets", "caption", "show"}},
};

// The tree's own folders: an include that starts with one is a project header.
const std::set<std::string> kProjectDirs = {"display", "assets", "caption", "show", "host", "tools", "tests", "bench"};

// Headers of the platform and of the libraries only hosts use, by prefix.
const char* const kPlatformHeaders[] = {"SDL",         "emscripten",     "X11/",        "libav",
                                        "libswscale/", "libswresample/", "libopenmpt/", "png.h"};

bool IsPlatformHeader(const std::string& header) {
  return std::any_of(std::begin(kPlatformHeaders), std::end(kPlatformHeaders),
                     [&](const char* prefix) { return header.starts_with(prefix); });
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

// One line per breach of the rule: "FILE:LINE: what".
std::vector<std::string> Breaches(const fs::path& root) {
  std::vector<std::string> found;
  for (const Layer& layer : kLayers) {
    if (!fs::is_directory(root / layer.dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer.dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".cc" && ext != ".hpp")) continue;
      const fs::path relative = fs::relative(entry.path(), root);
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
          if (IsPlatformHeader(header)) {
            found.push_back(at + "includes the platform header " + header);
          } else if (header.find('/') != std::string::npos && kProjectDirs.contains(top) &&
                     !layer.may_include.contains(top)) {
            found.push_back(at + layer.dir + "/ includes " + header + " from " + top + "/");
          }
        } else if (!IsDataFileLayer(relative)) {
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
      {"caption/a.h", "#include \"show/report_scenes.h\"", true},
      {"display/a.h", "#include \"assets/readers.h\"", true},
      {"assets/a.cpp", "#include \"caption/caption.h\"", true},
      {"show/sub/a.cpp", "#include \"tools/data/pcx.h\"", true},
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
      {"host/a.cpp", "#include <SDL2/SDL.h>\n#include \"show/program.h\"\nstd::fopen(f, \"wb\");", false},
      {"tools/x/a.cpp", "#include \"show/report_scenes.h\"\nstd::ofstream out(f);", false},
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
