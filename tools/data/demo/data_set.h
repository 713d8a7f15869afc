// The demo data set: all nine files the show reads, made by us.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "show/report_script.h"

namespace kobrix::data {

// Writes KOBRIX01.RVX .. KOBRIX09.RVX into dir (created if needed), and
// REPORT.TXT with `report` when it is not empty: a script that the caller
// checked (CheckedReportScript) against the files' sizes (DemoFileSizes).
// Without one, a REPORT.TXT left in dir goes: the set plays the built-in
// script. All files are replaced or none (WriteFilesTogether), each through a
// temporary file of its own. Returns false with a line naming the file, the
// problem and what became of dir.
bool MakeDataSet(const std::filesystem::path& dir, std::string& error, std::string_view report = {});

// The sizes of the demo set's files that a report script names.
ScriptFileSizes DemoFileSizes();

}  // namespace kobrix::data
