// docs/golden.md, the hashes of what the programs give for the demo data set
// (scripts/golden writes it), and running many programs at once to check it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kobrix::testing {

struct GoldenFile {
  std::string name, sha256;
};

// A row of a run's table: the menu's answer, the key script that runs it,
// for a capture its options, and the hashes of its two outputs (trace and
// WAV, or the decoded video and audio).
struct GoldenRun {
  std::string answer, keys;
  std::vector<std::string> options;
  std::string first, second;
};

struct GoldenList {
  std::vector<GoldenFile> data_files;
  std::vector<GoldenRun> headless, captures;
};

// The list in the source tree.
std::filesystem::path GoldenListPath();
// Reads the list; "" or what is wrong with it (a table missing, a row that
// is not one, an answer of the 18 missing or twice).
std::string ReadGoldenList(const std::filesystem::path& file, GoldenList& list);

// The SHA-256 of a file in lowercase hex ("" when it cannot be read).
std::string Sha256(const std::filesystem::path& file);

// Runs argv[0] (found on PATH) with stdin from /dev/null and stdout and
// stderr into the files, with env ("NAME=value") added to the environment,
// in dir when given; the exit code, or -1 when it could not start. Safe to
// call from several threads.
int Spawn(const std::vector<std::string>& argv, const std::filesystem::path& out, const std::filesystem::path& err,
          const std::vector<std::string>& env = {}, const std::filesystem::path& dir = {});

// Calls job(0) .. job(count - 1) on up to `parallel` threads.
void RunInParallel(size_t count, size_t parallel, const std::function<void(size_t)>& job);

// What a run gave against what the list has, as a line naming the answer,
// its keys and the file ("" when they agree).
std::string GoldenMismatch(const GoldenRun& run, const std::string& what, const std::string& listed,
                           const std::string& got);

}  // namespace kobrix::testing
