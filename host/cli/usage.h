// The option table as text: what --help prints (which the README shows), and
// the OPTIONS sections of the manual pages. All of it comes from the table,
// so an option is described the same way everywhere.
#pragma once

#include <string>
#include <vector>

namespace kobrix {

// --help of this build; Usage(false) adds that the capture was not built.
const char* UsageText();
std::string Usage(bool capture_built);
// Its groups of options (and the window's keys): the README's list.
std::string UsageGroups(bool capture_built);

// The window's keys, as --help lists them under the window's options and the
// window shows them over the picture (F1): a heading, a line for each, and
// what a click does.
std::vector<std::string> WindowKeyLines();

// kobrix(1)'s option groups (the .SS sections under OPTIONS) and
// kobrix-capture(1)'s OPTIONS, in groff.
std::string ManOptions();
std::string CaptureManOptions();

}  // namespace kobrix
