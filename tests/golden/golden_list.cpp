/*
 * Reads the golden list from its Markdown tables and provides what the golden tests need to
 * compare a build with it. ReadGoldenList cuts each line into cells, files the row under the table
 * its heading opened, and then checks that the list is complete. Sha256 gets its hash by running a
 * program through Spawn, and RunInParallel lets a caller do many such runs at once. Failures come
 * back as a message, an empty string or -1, so callers have to look at the result.
 */
#include "tests/golden/golden_list.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/testing.h"

extern char** environ;

namespace kobrix::testing {
namespace {

std::string Trim(const std::string& s) {
  const size_t from = s.find_first_not_of(" `");
  // A cell of nothing but blanks ends here; substr would throw on npos.
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" `") + 1 - from);
}

// The cells of a table row "| a | b |", or none for any other line.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  // The size test comes first because front and back need a character, and a lone "|" would make
  // size - 2 wrap around.
  if (line.size() < 2 || line.front() != '|' || line.back() != '|') return cells;
  std::istringstream in(line.substr(1, line.size() - 2));
  for (std::string cell; std::getline(in, cell, '|');) cells.push_back(Trim(cell));
  return cells;
}

// Upper-case digits are refused, since hashes are later compared as plain text with the lower-case
// output of sha256sum.
bool IsSha256(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

std::filesystem::path GoldenListPath() { return SourceDir() / "docs/golden.md"; }

std::string ReadGoldenList(const std::filesystem::path& file, GoldenList& list) {
  std::ifstream in(file);
  if (!in) return "cannot read " + file.string();
  // A file that cannot be opened leaves the caller's list as it was; a later error leaves it with
  // the rows read so far.
  list = {};
  enum class Table { kNone, kData, kHeadless, kCaptures } table = Table::kNone;
  int line_number = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    const std::string where = file.filename().string() + ":" + std::to_string(line_number) + ": ";
    // Any other second-level heading closes the table, so tables under it are skipped. Deeper
    // headings such as "### " do not match and leave the current table open.
    if (line.starts_with("## ")) {
      table = line == "## The demo data set"   ? Table::kData
              : line == "## Headless runs"     ? Table::kHeadless
              : line == "## Lossless captures" ? Table::kCaptures
                                               : Table::kNone;
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    // The heading row and the rule under it.
    if (cells.empty() || table == Table::kNone || cells[0] == "File" || cells[0] == "Answer" ||
        cells[0].starts_with("---")) {
      continue;
    }
    if (table == Table::kData) {
      if (cells.size() != 2 || !IsSha256(cells[1])) return where + "not a row of the data set's table";
      list.data_files.push_back({cells[0], cells[1]});
      continue;
    }
    const bool capture = table == Table::kCaptures;
    GoldenRun run;
    if (cells.size() != (capture ? 5u : 4u)) return where + "not a row of its table";
    run.answer = cells[0];
    run.keys = cells[1];
    if (capture) run.options = Words(cells[2]);
    // The hashes are the last two cells in both tables: cells 2 and 3 of a headless row, 3 and 4
    // of a capture, whose options sit at 2.
    run.first = cells[cells.size() - 2];
    run.second = cells.back();
    if (!IsSha256(run.first) || !IsSha256(run.second)) return where + "a hash that is not SHA-256 in hex";
    if (!run.keys.starts_with(run.answer)) return where + "keys that do not start with the answer";
    (capture ? list.captures : list.headless).push_back(run);
  }
  if (list.data_files.size() != 9) return file.string() + ": the data set's table does not list the nine files";
  std::set<std::string> answers;
  for (const GoldenRun& run : list.headless) {
    if (!answers.insert(run.answer).second) return file.string() + ": answer " + run.answer + " twice";
  }
  // The menu has 3 * 2 * 3 = 18 answers, "1,1,1" to "3,2,3". Once all of them are found, a set of
  // another size can only mean extra answers. Captures need no full set, just one row.
  for (char s = '1'; s <= '3'; ++s) {
    for (char v = '1'; v <= '2'; ++v) {
      for (char m = '1'; m <= '3'; ++m) {
        const std::string answer = {s, ',', v, ',', m};
        if (!answers.contains(answer)) return file.string() + ": no row for answer " + answer;
      }
    }
  }
  if (answers.size() != 18) return file.string() + ": rows for answers the menu does not have";
  if (list.captures.empty()) return file.string() + ": no capture";
  return "";
}

int Spawn(const std::vector<std::string>& argv, const std::filesystem::path& out, const std::filesystem::path& err,
          const std::vector<std::string>& env, const std::filesystem::path& dir) {
  // posix_spawnp takes pointers to writable characters, so the strings are copied. The copies must
  // neither change nor go away until the call returns, as the pointer arrays refer into them.
  std::vector<std::string> args = argv;
  std::vector<char*> a;
  for (std::string& s : args) a.push_back(s.data());
  a.push_back(nullptr);
  std::vector<std::string> vars = env;
  std::vector<char*> e;
  for (std::string& v : vars) e.push_back(v.data());
  for (char** v = environ; *v; ++v) {
    // The name keeps its "=", so a given "TZ=UTC" replaces an inherited "TZ=" entry but not
    // "TZDIR=".
    const std::string name = std::string(*v).substr(0, std::string(*v).find('=') + 1);
    bool replaced = false;
    for (const std::string& given : env) replaced = replaced || given.starts_with(name);
    if (!replaced) e.push_back(*v);
  }
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added. With the directory change last, relative out
  // and err paths are still resolved from the caller's directory.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR means waiting again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  // That keeps it apart from -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Sha256(const std::filesystem::path& file) {
  // The output goes next to the hashed file, so that folder must be writable, and two threads must
  // not hash the same file at once.
  const std::filesystem::path sum = file.string() + ".sha256", err = file.string() + ".sha256-err";
  std::string hash;
  if (Spawn({"sha256sum", file.string()}, sum, err) == 0) {
    std::ifstream in(sum);
    in >> hash;
  }
  std::error_code ec;
  std::filesystem::remove(sum, ec);
  std::filesystem::remove(err, ec);
  // Whatever is not a full hash, including the empty string left by a failed run, becomes "".
  return IsSha256(hash) ? hash : "";
}

void RunInParallel(size_t count, size_t parallel, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next = 0;
  std::vector<std::thread> threads;
  // No more threads than jobs: 18 jobs with parallel 8 start 8 threads, 3 jobs start 3, and 0 jobs
  // none. A parallel of 0 counts as 1.
  for (size_t t = 0; t < std::min(count, std::max<size_t>(parallel, 1)); ++t) {
    threads.emplace_back([&] {
      // Each fetch from the shared counter hands out an index once, so a thread that finishes
      // early takes the next job. Jobs run concurrently and must not throw, since an exception
      // leaving a thread ends the program.
      for (size_t i; (i = next++) < count;) job(i);
    });
  }
  for (std::thread& t : threads) t.join();
}

std::string GoldenMismatch(const GoldenRun& run, const std::string& what, const std::string& listed,
                           const std::string& got) {
  // A listed hash that passed ReadGoldenList is never empty, so a missing output cannot count as a
  // match.
  if (got == listed) return "";
  return "answer " + run.answer + " (--keys " + run.keys + "): the " + what + " has SHA-256 " +
         (got.empty() ? "(none: no file)" : got) + ", docs/golden.md lists " + listed +
         " (scripts/golden BUILD_DIR writes the list anew when the change is meant)";
}

}  // namespace kobrix::testing
