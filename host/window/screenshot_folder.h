// Where Ctrl+F5 writes its pictures.
#pragma once

#include <filesystem>

#include "host/cli/options.h"

namespace kobrix {

// --screenshot-dir when given; else the current directory when a file can be
// made there, else the kobrix folder of the user's pictures folder
// (Pictures\kobrix, $XDG_PICTURES_DIR/kobrix), made when first needed: a
// program started from the Start menu in a folder the user may not write
// keeps its screenshots. The current directory again when there is no such
// folder either: the write then says why it failed.
std::filesystem::path ScreenshotFolder(const WindowOptions& options, const std::filesystem::path& current = ".");

}  // namespace kobrix
