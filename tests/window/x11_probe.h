// What the X server says of a window and the pointer; kept apart from the
// tests' own headers, as Xlib's macros clash with them.
#pragma once

#include <string>
#include <utility>

namespace kobrix::testing {

// The window's width and height; 0, 0 when the display cannot be opened.
std::pair<int, int> XWindowSize(const std::string& display, unsigned long window);
// The pixels of the pointer's picture where it is now that are not
// transparent; -1 when the display cannot tell.
int OpaquePointerPixels(const std::string& display);

}  // namespace kobrix::testing
