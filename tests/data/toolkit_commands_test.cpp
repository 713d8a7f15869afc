// What every command of kobrix-data does alike, as a user runs it.
#include <gtest/gtest.h>

#include "assets/data_files.h"
#include "tests/data/toolkit_testing.h"
#include "tools/data/common/file_io.h"
#include "tools/data/toolkit/layout.h"

namespace kobrix::data {
namespace {

using namespace toolkit_fixture;

// A data file of 8 GB (sparse, it takes no disk) and a module just over the
// show's bound, through every command under a bound on the address space:
// each names the file, none allocates for it, none dies.
TEST(Toolkit, FilesOverTheBoundAreNamedByEveryCommandInBoundedMemory) {
  const Demo& demo = TheDemo();
  TempDir work;
  const fs::path data = work / "data", layout_dir = work / "layout";
  fs::copy(demo.data, data);
  CopyLayout(demo.out, layout_dir);
  fs::resize_file(data / DataFileName(2), uintmax_t{8} << 30);
  fs::resize_file(data / DataFileName(5), kLargestModule + 1);
  fs::resize_file(layout_dir / layout::LargePath(0, ".pcx"), uintmax_t{8} << 30);
#if defined(__SANITIZE_ADDRESS__)
  const std::string bound;  // the sanitizer's shadow memory needs the whole address space
#else
  const std::string bound = "ulimit -v 1000000; ";  // 1 GB
#endif
  const std::string huge = "too large: 8589934592 bytes, at most 67108864";
  const struct {
    std::string command;
    std::vector<std::string> said;
  } cases[] = {
      {"check " + Quote(data),
       {"KOBRIX02.RVX: cannot be read: " + huge, "module: too large: 67108865 bytes, the show loads at most 67108864"}},
      {"info " + Quote(data), {"KOBRIX02.RVX  cannot be read: " + huge}},
      {"extract " + Quote(data) + " " + Quote(work / "out"), {"KOBRIX02.RVX: cannot be read: " + huge}},
      {"pack " + Quote(layout_dir) + " " + Quote(work / "packed"),
       {layout::LargePath(0, ".pcx") + ": cannot be read: " + huge}},
  };
  for (const auto& c : cases) {
    const CommandRun r = Command(bound + Tool() + " " + c.command);
    EXPECT_EQ(r.code, 1) << c.command << ":\n" << r.out;
    for (const std::string& said : c.said) EXPECT_NE(r.out.find(said), std::string::npos) << said << " in:\n" << r.out;
  }
}

}  // namespace
}  // namespace kobrix::data
