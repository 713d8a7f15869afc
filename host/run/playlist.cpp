/*
 * Turns a playlist file into entries that are ready to play. ReadPlaylist checks the file, then
 * takes it line by line: Words splits a line, the first word becomes the data directory, and
 * Answers turns the rest into keys. An entry joins the list after its directory, answers and
 * report script have passed. The helpers give a bare reason, to which ReadPlaylist adds the file
 * and line number. PlayEntry::Run later lays an entry over the command line's options.
 */
#include "host/run/playlist.h"

#include <fstream>
#include <sstream>

#include "display/path_text.h"
#include "host/cli/data_directory.h"
#include "host/cli/menu_answers.h"

namespace kobrix {
namespace {

// The longest list file read: some thousand lines are more than a party plays.
constexpr uintmax_t kLongestList = 1 << 20;

// The line split into words: spaces and tabs separate them, double quotes
// hold a word with spaces. False with the reason for an open quote.
bool Words(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    // A quote counts where a word begins: "my sets" 2,2,1 gives the words my sets and 2,2,1, while
    // a"b c" splits at the space into a"b and c".
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        error = "a quote that does not end";
        return false;
      }
      word = line.substr(i + 1, end - i - 1);
      i = end + 1;
      // An empty path joined to the list's folder would name that folder itself.
      if (word.empty()) {
        error = "an empty directory name";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return true;
}

// The entry's answers from its words after the directory.
bool Answers(const std::vector<std::string>& words, std::vector<ScriptedKey>& keys, bool& given, std::string& error) {
  MenuAnswers named;
  bool script = false;
  // Word 0 is the directory, so the answers start at 1.
  for (size_t w = 1; w < words.size(); ++w) {
    std::string word = words[w];
    const size_t eq = word.find('=');
    // A word without = is a key script: 2,2,1 is read as keys=2,2,1, while speed=2 splits into the
    // name speed and the value 2.
    const std::string name = eq == std::string::npos ? "keys" : word.substr(0, eq);
    const std::string value = eq == std::string::npos ? word : word.substr(eq + 1);
    int question = -1;
    for (int q = 0; q < kMenuQuestions; ++q) {
      if (name == MenuQuestionName(q)) question = q;
    }
    if (question >= 0) {
      // A repeated answer is refused instead of letting the last one win.
      if (named.keys[static_cast<size_t>(question)]) {
        error = name + " given twice";
        return false;
      }
      if (!ParseMenuAnswer(question, value, named, error)) return false;
    } else if (name == "keys") {
      if (script) {
        error = "two key scripts (" + QuotedValue(word) + ")";
        return false;
      }
      if (!ParseKeyScript(value, keys, error)) return false;
      script = true;
    } else {
      error = "unknown answer " + QuotedValue(word) + " (want a key script such as 2,2,1, or speed=, video=, mood=)";
      return false;
    }
  }
  given = script || named.any();
  return JoinMenuAnswers(keys, named, error);
}

}  // namespace

// Works on a copy, so one entry's data and keys do not carry over into the next; the clock and the
// other options stay the command line's.
RunOptions PlayEntry::Run(const RunOptions& run) const {
  RunOptions out = run;
  out.data_dir = data_dir;
  out.data_given = true;
  out.keys = keys;
  return out;
}

std::string PlayEntry::Name() const {
  return (line > 0 ? "line " + std::to_string(line) + ", " : std::string()) + PathText(data_dir);
}

std::optional<std::vector<PlayEntry>> ReadPlaylist(const std::filesystem::path& file,
                                                   const std::vector<ScriptedKey>& command_line_keys,
                                                   EntryAnswers answers, std::string& error) {
  const std::string shown = PathText(file);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = shown + ": " + (std::filesystem::exists(file, ec) ? "not a file" : "no such file");
    return std::nullopt;
  }
  // The limit is 1 << 20 = 1048576 bytes. A size that cannot be read comes back as the largest
  // uintmax_t, so it is refused here too.
  if (std::filesystem::file_size(file, ec) > kLongestList) {
    error = shown + ": longer than " + std::to_string(kLongestList) + " bytes: not a playlist";
    return std::nullopt;
  }
  // A regular file, checked above: its open does not wait for a writer.
  std::ifstream stream(file, std::ios::binary);
  std::stringstream read;
  read << stream.rdbuf();
  // The file stream is tested, not the string stream: inserting an empty file sets the fail bit on
  // the latter, and an empty list should get its own message below.
  if (!stream) {
    error = shown + ": cannot be read";
    return std::nullopt;
  }
  const std::string text = read.str();
  // A bare file name has no parent path, so "." stands for the current directory.
  const std::filesystem::path base = AbsoluteDir(file.parent_path().empty() ? "." : file.parent_path());
  std::vector<PlayEntry> entries;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank lines and # lines are skipped, so the number matches what an editor
    // shows.
    ++number;
    // With CRLF line ends the \r would otherwise stick to the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A UTF-8 byte order mark would otherwise become part of the first directory name, or hide a
    // leading #.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const auto bad = [&](const std::string& why) {
      error = shown + ":" + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    std::vector<std::string> words;
    std::string why;
    if (!Words(line, words, why)) return bad(why);
    PlayEntry entry;
    entry.line = number;
    const std::filesystem::path dir = PathFromText(words[0]);
    entry.data_dir = AbsoluteDir(dir.is_absolute() ? dir : base / dir);
    if (!std::filesystem::is_directory(entry.data_dir, ec)) {
      return bad("no such directory " + QuotedValue(PathText(entry.data_dir)));
    }
    if (!DataDirNotice(entry.data_dir).empty()) {
      return bad(QuotedValue(PathText(entry.data_dir)) + " holds none of the data files");
    }
    bool given = false;
    if (!Answers(words, entry.keys, given, why)) return bad(why);
    // The command line's keys replace missing answers as a whole; a line that says just speed=2
    // gets none of them.
    if (!given) entry.keys = command_line_keys;
    if (answers == EntryAnswers::kRequired && !AnswersWholeMenu(entry.keys)) {
      return bad("no answers to the menu here or on the command line (add 2,2,1 to the line, or give --keys)");
    }
    // Held by the entry, so a refused script stops the list here, before the first show.
    entry.report = LoadReportScript(entry.data_dir, why);
    if (!entry.report) return bad(why);
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) {
    error = shown + ": no data set in the list (one directory a line)";
    return std::nullopt;
  }
  return entries;
}

}  // namespace kobrix
