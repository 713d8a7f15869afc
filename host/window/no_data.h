// A window started with no data at all (from the desktop, say, where no one
// reads stderr) says so itself, in the text screen's look, before the menu.
#pragma once

#include <memory>

#include "host/cli/options.h"
#include "host/window/host.h"
#include "show/report_script.h"

namespace kobrix {

// Whether the data directory is missing or holds none of the data files.
bool HasNoDataAtAll(const std::filesystem::path& dir);

// Shows which directory was looked in and how to get the demo set, waits for
// a key or 30 s and returns the exit code the show would give on this data
// (its menu answered by the key script, else 2,2,1); a closed window, Ctrl+Q
// or a signal ends it with their own code, as during the show.
int ShowNoDataScreen(WindowHost& host, const RunOptions& run, std::shared_ptr<const ReportScript> report);

}  // namespace kobrix
