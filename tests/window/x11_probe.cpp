/*
 * Each call opens its own connection to the named display, asks one question and closes it again.
 */
#include "tests/window/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace kobrix::testing {

std::pair<int, int> XWindowSize(const std::string& display, unsigned long window) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return {0, 0};
  XWindowAttributes a{};
  XGetWindowAttributes(x, window, &a);
  XCloseDisplay(x);
  return {a.width, a.height};
}

int OpaquePointerPixels(const std::string& display) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return -1;
  int opaque = -1;
  if (XFixesCursorImage* c = XFixesGetCursorImage(x)) {
    opaque = 0;
    // The top byte of a 32-bit ARGB pixel is its alpha: 0x80FFFFFF gives 0x80 and counts,
    // 0x00FFFFFF gives 0 and does not.
    for (int i = 0; i < c->width * c->height; ++i) opaque += (c->pixels[i] >> 24) != 0;
    XFree(c);
  }
  XCloseDisplay(x);
  return opaque;
}

}  // namespace kobrix::testing
