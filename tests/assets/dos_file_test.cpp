/*
 * Checks how file errors are kept: a failed operation leaves its code in the FileSystem, which the
 * DosFile objects opened on it share, and the code stays through later successes until
 * TakeIoResult returns it and resets it to 0. The detail text follows its own rule, keeping the
 * first failure since that reset.
 */
#include <gtest/gtest.h>

#include "assets/dos_file.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(PendingFileError, FailedOpenMakesEveryLaterOperationFailWith103) {
  TempDir dir;
  FileSystem fs(dir.path());
  DosFile f(fs);
  f.Open("MISSING.RVX");
  EXPECT_EQ(fs.pending(), kErrorFileNotOpen);
  EXPECT_NE(fs.pending_detail().find("MISSING.RVX"), std::string::npos);
  EXPECT_EQ(fs.TakeIoResult(), 103);
  EXPECT_EQ(fs.pending(), 0);
  uint8_t buf[4] = {1, 2, 3, 4};
  // The code was just cleared, so the next 103 comes from this Seek on the unopened file.
  f.Seek(10);
  EXPECT_EQ(fs.TakeIoResult(), 103);
  EXPECT_EQ(f.Read(buf, 4), 0u);
  EXPECT_EQ(buf[0], 1);  // nothing arrives, nothing changes
  f.Close();
  EXPECT_EQ(fs.TakeIoResult(), 103);
}

TEST(PendingFileError, ShortReadLeaves100AndSuccessDoesNotClearIt) {
  TempDir dir;
  WriteFile(dir / "A.RVX", {10, 20, 30});
  FileSystem fs(dir.path());
  DosFile f(fs);
  f.Open("A.RVX");
  uint8_t buf[5] = {0, 0, 0, 0, 9};
  EXPECT_EQ(f.Read(buf, 5), 3u);
  EXPECT_EQ(buf[2], 30);
  EXPECT_EQ(buf[4], 9);  // the byte that did not arrive keeps its value
  EXPECT_EQ(fs.pending(), kErrorReadPastEnd);
  // A pending error does not block the file: this Seek and Read still work.
  f.Seek(0);
  EXPECT_EQ(f.Read(buf, 2), 2u);
  f.Close();
  EXPECT_EQ(fs.pending(), 100);  // later successes leave it pending
  // The last failure gives the code; the first since the check explains it.
  DosFile g(fs);
  g.Open("NOPE");
  EXPECT_EQ(fs.pending_detail().find((dir / "A.RVX").string() + ": file ends early"), 0u) << fs.pending_detail();
  EXPECT_EQ(fs.TakeIoResult(), 103);
  // TakeIoResult has ended the earlier run of failures, so the same failed open now supplies the
  // detail.
  g.Open("NOPE");
  EXPECT_EQ(fs.pending_detail(), "cannot open " + (dir / "NOPE").string() + ": No such file or directory");
}

TEST(PendingFileError, ReadUpToIsNoErrorAtTheEndAndSeekPastTheEndIsAllowed) {
  TempDir dir;
  WriteFile(dir / "A.RVX", {1, 2, 3});
  FileSystem fs(dir.path());
  DosFile f(fs);
  f.Open("A.RVX");
  uint8_t buf[8];
  EXPECT_EQ(f.ReadUpTo(buf, 8), 3u);
  f.Seek(100);
  EXPECT_EQ(fs.pending(), 0);
  EXPECT_EQ(f.ReadUpTo(buf, 8), 0u);
  EXPECT_EQ(fs.pending(), 0);
  // At the same position where ReadUpTo got 0 bytes without error, Read demands its full count and
  // leaves 100.
  EXPECT_EQ(f.Read(buf, 1), 0u);
  EXPECT_EQ(fs.pending(), 100);
}

}  // namespace
}  // namespace kobrix
