// Kept apart from the tests' own headers: Xlib's macros and types clash with them.
#pragma once

#include <string>

namespace kobrix::testing {

// Sends the window what a window manager sends when its close button is clicked.
bool AskWindowToClose(const std::string& display, unsigned long window);

}  // namespace kobrix::testing
