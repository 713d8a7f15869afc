// The page fetches and checks the data files by name before the program has
// loaded, so it writes their names itself: they must be the nine the program
// reads (assets/data_files.h), every one of them and no other.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "assets/data_files.h"
#include "tests/testing.h"

namespace kobrix::testing {
namespace {

TEST(PageFiles, ThePageNamesTheProgramsNineDataFiles) {
  std::set<std::string> want;
  for (int n = 1; n <= kDataFileCount; ++n) want.insert(DataFileName(n));
  for (const char* file : {"host/web/page/page.js", "host/web/page/index.html"}) {
    SCOPED_TRACE(file);
    std::ifstream in(SourceDir() / file);
    ASSERT_TRUE(in) << "cannot read it";
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Any name of the data files' form, KOBRIX, digits, .RVX, so that a wrong number is caught too.
    std::set<std::string> named;
    for (size_t at = text.find("KOBRIX"); at != std::string::npos; at = text.find("KOBRIX", at + 1)) {
      size_t end = at + 6;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      if (end > at + 6 && text.compare(end, 4, ".RVX") == 0) named.insert(text.substr(at, end + 4 - at));
    }
    for (const std::string& n : named) EXPECT_TRUE(want.contains(n)) << n << " is no data file of the program";
    if (std::string(file).ends_with(".js")) {
      EXPECT_EQ(named, want) << "the page lists other files than the program";
    }
  }
}

}  // namespace
}  // namespace kobrix::testing
