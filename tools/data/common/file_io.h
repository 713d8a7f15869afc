// Whole files in and out, for the toolkit's commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/music/looping_module.h"

namespace kobrix::data {

// The most the toolkit reads of a data file or a picture: the show's bound for
// a module, ten times the largest file of the demo set; an 8 GB file is
// refused before anything is allocated for it.
inline constexpr uintmax_t kLargestDataFile = kLargestModule;

// The whole file, through the bounded, regular-file-only read the show uses
// for its data directory (assets/dos_file.h). False, with the reason when asked for, when the file is
// missing, not a regular file, over max_bytes or cannot be read; `missing`,
// when given, tells whether it failed because there is no such file.
bool ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes, std::string* reason = nullptr,
                   uintmax_t max_bytes = kLargestDataFile, bool* missing = nullptr);
// The same into a string the caller keeps from one file to the next: its
// pages, once written, serve the next file (no copy into a vector either).
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::string* reason = nullptr,
                   uintmax_t max_bytes = kLargestDataFile, bool* missing = nullptr);
// The file written whole through platform::OutputFile: "" when it is in
// place, else why not (the system's reason); what was there before stays
// until then. Not synced: thousands of pictures would wait for the disk.
std::string WriteWholeFile(const std::filesystem::path& file, std::span<const uint8_t> bytes);
inline std::string WriteWholeFile(const std::filesystem::path& file, const std::string& text) {
  return WriteWholeFile(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// One file of a data set, by its name in the set's directory.
struct NamedBytes {
  std::string name;
  std::span<const uint8_t> bytes;
};

// Writes the files into dir all or none: each whole under a temporary name of
// its own beside its place (platform::OutputFile) and synced; only when all
// are on the disk is `remove` removed (when not empty) and are they renamed
// into place in their order. So a full disk, or another writer, leaves dir as
// it was. False with each problem in `problems` (the file and the system's
// reason) and a last line saying what became of dir.
bool WriteFilesTogether(const std::filesystem::path& dir, const std::vector<NamedBytes>& files,
                        const std::string& remove, std::vector<std::string>& problems);

// A progress line on the terminal for a job that takes more than a second:
// nothing when stderr is no terminal, or the job ends sooner.
class Progress {
 public:
  Progress(std::string what, size_t total);
  ~Progress();
  void Step(size_t n = 1);

 private:
  std::string what_;
  size_t total_;
  size_t done_ = 0;
  bool terminal_;
  bool shown_ = false;
  int64_t start_ns_;
  int64_t last_ns_ = 0;
};

}  // namespace kobrix::data
