// Where the data files are, and the start-up line for a data directory the
// show cannot play from at all.
#pragma once

#include <filesystem>
#include <string>

namespace kobrix {

// Where the data files are when --data is not given: the current directory
// if it holds any of them, else $XDG_DATA_HOME/kobrix (~/.local/share/kobrix)
// if that does, else the current directory (whose errors then say what is missing).
std::filesystem::path DefaultDataDir();
// $XDG_DATA_HOME/kobrix, or ~/.local/share/kobrix; empty without either variable.
std::filesystem::path UserDataDir();

// The directory as an absolute path without a trailing separator, so that
// every message names a file by its full path; unchanged when there is no
// current directory to resolve it against.
std::filesystem::path AbsoluteDir(const std::filesystem::path& dir);

// One line naming the directory and how to get data when it does not exist or
// holds none of the nine data files; "" otherwise. The show runs either way.
std::string DataDirNotice(const std::filesystem::path& dir);

}  // namespace kobrix
