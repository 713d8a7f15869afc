// Where the picture goes in the window. Every mode fills a 4:3 monitor:
// 320x200 and the 720x400 text screen with tall pixels, 640x480 with square
// ones.
#pragma once

#include <utility>

namespace kobrix {

struct ViewRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ViewRect&) const = default;
};

// The largest 4:3 area of the output, centred; the rest stays black.
ViewRect FitFourThree(int output_w, int output_h);

// The sharp filter's whole-number prescale of a picture for a view: the
// largest factors (at least 1) that do not exceed the view.
std::pair<int, int> SharpFactors(int picture_w, int picture_h, const ViewRect& view);

// The window size when none is asked for: the largest whole multiple of
// 640x480 that fits the desktop with the window's frame, or a 4:3 fit of
// the room there is if even 640x480 is too big.
std::pair<int, int> DefaultWindowSize(int desktop_w, int desktop_h);

}  // namespace kobrix
