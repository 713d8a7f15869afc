// A playlist: a plain text file naming data sets to play one after the
// other, each with its own answers to the menu or the command line's. Read
// and checked whole before anything plays, so that a bad line is named with
// its number at the start, not after an hour of the party.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "show/report_script.h"

namespace kobrix {

// One run of the show: the data set, its report and the keys typed into it.
struct PlayEntry {
  int line = 0;  // in the list; 0 for a run of the command line's own data
  std::filesystem::path data_dir;
  std::shared_ptr<const ReportScript> report;
  std::vector<ScriptedKey> keys;
  // The command line's run options with this entry's data and keys.
  RunOptions Run(const RunOptions& run) const;
  // "line 3, /srv/sets/kobrixxen" for the messages.
  std::string Name() const;
};

// What a run needs of each entry.
enum class EntryAnswers {
  kMayAsk,    // the menu may wait for the viewer (a window played once)
  kRequired,  // nobody answers it (a loop, a headless run, a capture)
};

// Each line: a data directory (relative to the list's own folder; in double
// quotes when it holds spaces), then optionally its answers: a key script as
// --keys takes it (2,2,1 or keys=2,2,1) and the menu's answers by name
// (speed=2 video=vga mood=1). An entry without answers takes the command
// line's keys. Blank lines and lines starting with # are skipped. nullopt
// with "FILE:LINE: why" in error for the first bad line (or an empty list).
std::optional<std::vector<PlayEntry>> ReadPlaylist(const std::filesystem::path& file,
                                                   const std::vector<ScriptedKey>& command_line_keys,
                                                   EntryAnswers answers, std::string& error);

}  // namespace kobrix
