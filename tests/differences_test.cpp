// docs/differences.md and the code name the same differences: every
// DIFFERENCE(name) marker in the code has its entry, every entry a marker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/testing.h"

namespace kobrix {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so a missing docs/differences.md surfaces at
// the test's check for no entries.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Marker names in the code, each with the first file that carries it.
std::map<std::string, std::string> CodeMarkers(const fs::path& root) {
  static const std::string marker = "DIFFERENCE(";
  std::map<std::string, std::string> found;
  // tests/ must stay off this list: the heading of this very file spells a marker with the name
  // "name", which would then need an entry.
  for (const char* dir : {"display", "assets", "caption", "show", "host", "tools"}) {
    if (!fs::is_directory(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string text = ReadText(entry.path());
      for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        size_t end = at + marker.size();
        while (end < text.size() && IsNameChar(text[end])) ++end;
        // Only a nonempty name closed directly by ')' counts. For "DIFFERENCE(ab-1)" at 0, the
        // name starts at 11, end stops at 15, and four characters are taken.
        if (end < text.size() && text[end] == ')' && end > at + marker.size()) {
          // emplace keeps the file already stored, so a name marked in several places is reported
          // once.
          found.emplace(text.substr(at + marker.size(), end - at - marker.size()),
                        fs::relative(entry.path(), root).string());
        }
      }
    }
  }
  return found;
}

// The names of the entries: headings "## name: ...".
std::set<std::string> DocumentedNames(const fs::path& doc) {
  std::set<std::string> names;
  std::istringstream in(ReadText(doc));
  for (std::string line; std::getline(in, line);) {
    // Matches at position 0 only, so deeper headings such as "### " are passed over.
    if (line.rfind("## ", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The prefix holds no colon, so colon is at least 3 and the subtraction cannot wrap. "## ab-1:
    // text" has its colon at 7 and gives "ab-1".
    const std::string name = line.substr(3, colon - 3);
    bool ok = !name.empty();
    for (char c : name) ok = ok && IsNameChar(c);
    if (ok) names.insert(name);
  }
  return names;
}

TEST(Differences, EveryMarkerHasItsEntryAndEveryEntryItsMarker) {
  const fs::path root = testing::SourceDir();
  const auto markers = CodeMarkers(root);
  const auto names = DocumentedNames(root / "docs/differences.md");
  // With both sets empty the two loops below would pass without checking anything.
  ASSERT_FALSE(names.empty()) << "no entries in docs/differences.md";
  for (const auto& [name, file] : markers) {
    EXPECT_TRUE(names.contains(name)) << file << " marks DIFFERENCE(" << name
                                      << ") with no entry in docs/differences.md";
  }
  for (const auto& name : names) {
    EXPECT_TRUE(markers.contains(name)) << "docs/differences.md has \"" << name << "\" but no code marks it";
  }
}

}  // namespace
}  // namespace kobrix
