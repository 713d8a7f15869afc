// The files a run writes: whole under their name or not there at all, and an
// open that never waits, whatever stands at the name.
#include "host/platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/testing.h"

namespace kobrix::testing {

using platform::OutputFile;
using platform::WriteOutputFile;
namespace {

std::string Text(const std::filesystem::path& file) {
  const auto bytes = ReadFile(file);
  return std::string(bytes.begin(), bytes.end());
}

void Put(const std::filesystem::path& file, const std::string& text) {
  ASSERT_EQ(WriteOutputFile(file, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size())), "");
}

// Nothing but the named files is left in dir: no temporary file.
void ExpectOnly(const std::filesystem::path& dir, std::set<std::string> names) {
  std::set<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) found.insert(e.path().filename().string());
  EXPECT_EQ(found, names);
}

TEST(OutputFile, AppearsWholeOnCommitAndNeverHalfWritten) {
  TempDir dir;
  const auto file = dir / "out.txt";
  Put(file, "old");
  chmod(file.c_str(), 0640);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "given up");
    {
      OutputFile out;
      ASSERT_EQ(out.Open(file), "");
      EXPECT_NE(out.write_path(), file);
      EXPECT_EQ(out.write_path().parent_path(), file.parent_path());
      std::fputs("new", out.stream());
      std::fflush(out.stream());
      EXPECT_EQ(Text(file), "old");  // while it is written, the old file stays
      if (commit) {
        EXPECT_EQ(out.Commit(), "");
      }
    }  // not committed: given up by the destructor
    EXPECT_EQ(Text(file), commit ? "new" : "old");
    ExpectOnly(dir.path(), {"out.txt"});
  }
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // a replaced file keeps its mode
}

// What stands at the name decides: a link is followed, a FIFO without a reader
// and a directory are refused at once, a stream (a device, a FIFO that is
// read) is written in place where the output takes one.
TEST(OutputFile, WhatStandsAtTheName) {
  TempDir dir;
  Put(dir / "target", "old");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_symlink("made", dir / "dangling");  // a link to no file yet
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "read-fifo").c_str(), 0600), 0);
  const int reader = open((dir / "read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::filesystem::create_directory(dir / "dir");
  using A = OutputFile::Accepts;
  const struct {
    std::string name;
    A accepts;
    std::string error;  // "" when it opens
  } cases[] = {
      {"link", A::kFile, ""},
      {"dangling", A::kFile, ""},
      {"fifo", A::kFile, "not a regular file"},
      {"fifo", A::kFileOrStream, "a FIFO that nothing reads"},
      {"read-fifo", A::kFile, "not a regular file"},
      {"read-fifo", A::kFileOrStream, ""},
      {"dir", A::kFileOrStream, "Is a directory"},
      {"/dev/null", A::kFile, "not a regular file"},
      {"/dev/null", A::kFileOrStream, ""},
      {"missing-dir/file", A::kFile, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = c.name[0] == '/' ? std::filesystem::path(c.name) : dir / c.name;
    OutputFile out;
    EXPECT_EQ(out.Open(path, c.accepts), c.error);
    if (!c.error.empty()) continue;
    std::fputs("new", out.stream());
    EXPECT_EQ(out.Commit(), "");
  }
  // The links still stand and name the new files; the FIFO's reader got the bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
  EXPECT_EQ(Text(dir / "made"), "new");
  EXPECT_EQ(Text(dir / "target"), "new");
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 3);
  close(reader);
  ExpectOnly(dir.path(), {"target", "link", "dangling", "made", "fifo", "read-fifo", "dir"});
}

// A descriptor the program was given is written as it stands: a pipe through
// a description of its own (the shared one stays blocking), a file on from
// where the descriptor is; a header is rewritten only in a file of its own.
TEST(OutputFile, AnOpenDescriptorIsWrittenAsItStands) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  OutputFile into_pipe;
  ASSERT_EQ(into_pipe.Open("/dev/fd/" + std::to_string(pipe_ends[1]), OutputFile::Accepts::kFileOrStream), "");
  EXPECT_TRUE(into_pipe.in_place());
  const unsigned char bytes[] = {'n', 'e', 'w'};
  EXPECT_EQ(into_pipe.Write(bytes), "");
  EXPECT_EQ(into_pipe.WriteAt(0, bytes), "Illegal seek");
  EXPECT_EQ(into_pipe.Commit(), "");
  EXPECT_EQ(fcntl(pipe_ends[1], F_GETFL) & O_NONBLOCK, 0);
  char got[8] = {};
  EXPECT_EQ(read(pipe_ends[0], got, sizeof got), 3);
  EXPECT_EQ(std::string(got), "new");
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  TempDir dir;
  const int file = open((dir / "f").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "old", 3), 3);
  OutputFile into_file;
  ASSERT_EQ(into_file.Open("/dev/fd/" + std::to_string(file), OutputFile::Accepts::kFileOrStream), "");
  EXPECT_EQ(into_file.Write(bytes), "");
  EXPECT_EQ(into_file.Commit(), "");
  close(file);
  EXPECT_EQ(Text(dir / "f"), "oldnew");
  // Only where a stream is taken; a descriptor open for reading takes nothing.
  OutputFile refused;
  EXPECT_NE(refused.Open("/dev/fd/0", OutputFile::Accepts::kFileOrStream), "");

  OutputFile own;
  ASSERT_EQ(own.Open(dir / "g"), "");
  EXPECT_FALSE(own.in_place());
  EXPECT_EQ(own.Write(bytes), "");
  const unsigned char head[] = {'N'};
  EXPECT_EQ(own.WriteAt(0, head), "");
  EXPECT_EQ(own.Commit(), "");
  EXPECT_EQ(Text(dir / "g"), "New");
  ExpectOnly(dir.path(), {"f", "g"});
}

// The temporary name has a length of its own: a name as long as the file
// system takes is an output's too, and a longer one is refused at the open.
TEST(OutputFile, TakesEveryNameTheFileSystemTakes) {
  TempDir dir;
  const long name_max = pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 20);
  const std::string longest(static_cast<size_t>(name_max), 'n');
  Put(dir / longest, "new");
  EXPECT_EQ(Text(dir / longest), "new");
  OutputFile out;
  EXPECT_EQ(out.Open(dir / (longest + "x")), "File name too long");
  ExpectOnly(dir.path(), {longest});
}

// A pid that is no process's now: a child that has ended.
pid_t EndedPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

std::string TempName(pid_t pid, const std::string& rest) {
  char name[64];
  std::snprintf(name, sizeof name, ".kobrix-%010lld-%s", static_cast<long long>(pid), rest.c_str());
  return name;
}

// The temporary files of a run that is gone are removed by the first output
// of a later run in their directory; one whose process lives, or whose lock
// is held (a run whose pid this system does not see), stays, and so does
// every other name.
TEST(OutputFile, ALaterRunRemovesTheLeftoversOfARunThatIsGone) {
  TempDir dir;
  const pid_t ended = EndedPid();
  const std::string gone = TempName(ended, "aaaaaa.part"), locked = TempName(ended, "bbbbbb.part"),
                    living = TempName(getppid(), "cccccc.part"), unlike = TempName(ended, "eeeeee.partial");
  std::string other = "x";
  other += TempName(ended, "dddddd.part");
  // Made as another program makes files: this process has not written into dir yet.
  for (const std::string& name : {gone, locked, living, other, unlike}) WriteFile(dir / name, {'l', 'e', 'f', 't'});
  const int held = open((dir / locked).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Put(dir / "out", "new");
  ExpectOnly(dir.path(), {locked, living, other, unlike, "out"});
  close(held);
}

TEST(OutputFile, AFileThatCannotBeCompletedIsNotThere) {
  TempDir dir;
  const auto file = dir / "out.bin";
  // A full disk: the bytes do not fit under a bounded file size.
  OutputFile out;
  ASSERT_EQ(out.Open("/dev/full", OutputFile::Accepts::kFileOrStream), "");
  std::fputs("x", out.stream());
  EXPECT_EQ(out.Commit(), "No space left on device");
  // A file the user may not write is not replaced.
  Put(file, "old");
  chmod(file.c_str(), 0444);
  if (access(file.c_str(), W_OK) != 0) {
    EXPECT_EQ(out.Open(file), "Permission denied");
    EXPECT_EQ(Text(file), "old");
  }
  ExpectOnly(dir.path(), {"out.bin"});
}

}  // namespace
}  // namespace kobrix::testing
