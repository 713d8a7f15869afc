// The page names its files itself: the data files it fetches and checks by
// name before the program has loaded must be the nine the program reads
// (assets/data_files.h), and its own modules must each be fetched early and
// kept for offline.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "assets/data_files.h"
#include "tests/testing.h"

namespace kobrix::testing {
namespace {

const std::filesystem::path kPage = "host/web/page";
// Served beside the page's modules, none of them: the service worker and the program's loader.
const std::set<std::string> kNotModules = {"service-worker.js", "kobrix.js"};

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  EXPECT_TRUE(in) << "cannot read " << file;
  return {std::istreambuf_iterator<char>(in), {}};
}

// The page's modules: its .js files but the service worker.
std::set<std::string> Modules() {
  std::set<std::string> modules;
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() / kPage)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".js" && !kNotModules.contains(name)) modules.insert(name);
  }
  return modules;
}

// Each text between before and the next end in text.
std::set<std::string> Between(const std::string& text, const std::string& before, char end) {
  std::set<std::string> found;
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    const size_t from = at + before.size();
    const size_t to = text.find(end, from);
    if (to != std::string::npos) found.insert(text.substr(from, to - from));
  }
  return found;
}

TEST(PageFiles, ThePageNamesTheProgramsNineDataFiles) {
  std::set<std::string> want;
  for (int n = 1; n <= kDataFileCount; ++n) want.insert(DataFileName(n));
  std::set<std::string> files = Modules();
  files.insert("index.html");
  std::set<std::string> in_modules;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string text = ReadText(SourceDir() / kPage / file);
    // Any name of the data files' form, KOBRIX, digits, .RVX, so that a wrong number is caught too.
    std::set<std::string> named;
    for (size_t at = text.find("KOBRIX"); at != std::string::npos; at = text.find("KOBRIX", at + 1)) {
      size_t end = at + 6;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      if (end > at + 6 && text.compare(end, 4, ".RVX") == 0) named.insert(text.substr(at, end + 4 - at));
    }
    for (const std::string& n : named) EXPECT_TRUE(want.contains(n)) << n << " is no data file of the program";
    if (file.ends_with(".js")) in_modules.insert(named.begin(), named.end());
  }
  EXPECT_EQ(in_modules, want) << "the page lists other files than the program";
}

TEST(PageFiles, EveryModuleIsPreloadedAndKeptOffline) {
  const std::set<std::string> modules = Modules();
  ASSERT_TRUE(modules.contains("main.js"));
  const std::string html = ReadText(SourceDir() / kPage / "index.html");
  EXPECT_EQ(Between(html, "<script type=\"module\" src=\"", '"'), std::set<std::string>{"main.js"});
  EXPECT_EQ(Between(html, "<link rel=\"modulepreload\" href=\"", '"'), modules)
      << "index.html preloads other modules than the page has";
  // The names of scripts among the service worker's quoted texts.
  std::set<std::string> kept;
  for (const std::string& t : Between(ReadText(SourceDir() / kPage / "service-worker.js"), "'", '\'')) {
    if (t.ends_with(".js") && t.find_first_of(" ,/") == std::string::npos && !kNotModules.contains(t)) kept.insert(t);
  }
  EXPECT_EQ(kept, modules) << "the service worker keeps other modules than the page has";
  // What the modules import is a module of the page.
  for (const std::string& m : modules) {
    for (const std::string& imported : Between(ReadText(SourceDir() / kPage / m), "from './", '\'')) {
      EXPECT_TRUE(modules.contains(imported)) << m << " imports " << imported << ", no module of the page";
    }
  }
}

}  // namespace
}  // namespace kobrix::testing
