#include "tests/window/x11_close.h"

#include <X11/Xlib.h>

namespace kobrix::testing {
namespace {

bool g_failed = false;

// A window that is already gone is a failed request, not the end of the test program.
int NoteError(::Display*, XErrorEvent*) {
  g_failed = true;
  return 0;
}

}  // namespace

bool AskWindowToClose(const std::string& display, unsigned long window) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  g_failed = false;
  XErrorHandler previous = XSetErrorHandler(&NoteError);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  XSetErrorHandler(previous);
  return sent && !g_failed;
}

}  // namespace kobrix::testing
