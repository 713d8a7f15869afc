// Before a run writes anything, its outputs are held to what it reads and to
// each other: an output never replaces a data file or the report's script,
// which the next run would read, and no two outputs share a file, where one
// would replace the other.
#pragma once

#include <filesystem>
#include <string>

#include "host/cli/options.h"

namespace kobrix {

// "" when every output of the run may be written, else the line that names
// the output and the file the run reads, or the two outputs that name one
// file. Two names are one file when they are now (by identity: through a
// link, another spelling or a hard link) or when the file would be made under
// the same name in the same directory (in any case, where the file system
// takes names so): an output under a data file's name in the data directory,
// or under the name of a frame file that --dump writes. A device (/dev/null)
// is no one's file. The window writes only the trace; a capture also the
// video file.
std::string OutputClash(const RunOptions& run, const HeadlessOptions& outputs = {},
                        const std::filesystem::path& capture_file = {});

// OutputClash said on stderr: false when the run must not start.
bool CheckRunOutputs(const RunOptions& run, const HeadlessOptions& outputs = {},
                     const std::filesystem::path& capture_file = {});

}  // namespace kobrix
