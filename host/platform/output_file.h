// A file a run writes (trace, WAV, capture, frame dumps, screenshots): it
// appears whole under its name or not at all. The bytes go to a temporary
// file beside it, which Commit syncs and renames into place; an output that is
// given up, or never committed, removes that temporary file and nothing else.
// Opening never blocks (a FIFO without a reader is refused at once), and
// neither does a write once the run is ending (see Write). Where a stream is
// taken, "-" (and on POSIX systems /dev/stdout, /dev/stderr, /dev/fd/N) is
// the descriptor the program was given, written as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace kobrix::platform {

class OutputFile {
 public:
  enum class Accepts {
    kFile,          // a regular file (new or replaced), nothing else
    kFileOrStream,  // also a character device (/dev/null), a FIFO that has a reader or an open descriptor,
                    // written in place
  };

  OutputFile() = default;
  ~OutputFile();  // gives up an output that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // "" when the output is open, else why not (the system's reason, or "not a
  // regular file"). A link is followed: the file it names, or would name, is
  // replaced and the link stays. A file the user may not write is refused.
  std::string Open(const std::filesystem::path& path, Accepts accepts = Accepts::kFile);
  bool is_open() const { return fd_ >= 0; }
  // A stream (device, FIFO, descriptor), written where it is: no going back
  // in it, and nothing to rename.
  bool in_place() const { return in_place_; }
  // Where the bytes go until Commit: the temporary file, or the stream itself.
  const std::filesystem::path& write_path() const { return write_path_; }
  // Writes all of bytes; "" or why not. A stream that does not take them
  // (a FIFO whose reader is slow) is waited for, but once a signal has
  // interrupted a wait, for a few seconds at most: a run that is ending
  // never waits for ever on a reader that stopped reading.
  std::string Write(std::span<const unsigned char> bytes);
  // Writes bytes over what was written from offset on (a header completed
  // at the end); only into a file of its own, not into a stream.
  std::string WriteAt(uint64_t offset, std::span<const unsigned char> bytes);
  // The open file as a stdio stream (made on the first call; closed by
  // Commit); use either this or Write.
  std::FILE* stream();
  // Flushes and syncs the bytes to the disk, so that a full disk shows here
  // and a Commit after it only renames; "" or why not.
  std::string Sync();
  // Flushes, syncs (unless sync is false) and renames the file into place; ""
  // when it is there whole, else why not (and the temporary file is gone).
  std::string Commit(bool sync = true);
  // Removes the temporary file; a stream is only closed.
  void Abandon();

 private:
  std::string Close();
  std::string OpenDescriptor(int n, const std::filesystem::path& path);
  static std::FILE* FdStream(int fd);

  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  bool in_place_ = false;  // a stream, written where it is
  std::filesystem::path final_path_, write_path_;
};

// The descriptor an output name stands for where a stream is taken: "-" is
// the standard output, as are /dev/stdout and /dev/fd/1 on POSIX systems
// (/dev/stderr, /dev/fd/N, /proc/self/fd/N name theirs); nullopt for any
// other name.
std::optional<int> OutputDescriptor(const std::filesystem::path& path);
// Whether an output writes to the standard output: then it carries that
// output alone, and the show's own text (the credit line) stays off it.
bool StandardOutputTaken();

// The file an output named path replaces: a link is followed to the file it
// names, or would name (the one OutputFile::Open writes).
std::filesystem::path OutputTarget(const std::filesystem::path& path);

// A whole file written through OutputFile in one go; "" or why not.
std::string WriteOutputFile(const std::filesystem::path& path, std::span<const unsigned char> bytes, bool sync = true);

}  // namespace kobrix::platform
