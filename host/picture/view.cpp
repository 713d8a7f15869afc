/*
 * Sizes and centres a 4:3 picture in integer arithmetic; the default window falls back on the same
 * fit when the desktop is small.
 */
#include "host/picture/view.h"

#include <algorithm>

namespace kobrix {

ViewRect FitFourThree(int output_w, int output_h) {
  ViewRect v;
  if (output_w <= 0 || output_h <= 0) return v;
  // Cross-multiplying in 64 bits avoids rounding and overflow: 1920x1080 gives 5760 >= 4320, so
  // height limits and the view is 1440x1080 at x 240.
  if (static_cast<long long>(output_w) * 3 >= static_cast<long long>(output_h) * 4) {
    v.h = output_h;
    v.w = static_cast<int>(static_cast<long long>(output_h) * 4 / 3);
  } else {
    v.w = output_w;
    v.h = static_cast<int>(static_cast<long long>(output_w) * 3 / 4);
  }
  v.x = (output_w - v.w) / 2;
  v.y = (output_h - v.h) / 2;
  return v;
}

std::pair<int, int> SharpFactors(int picture_w, int picture_h, const ViewRect& view) {
  if (picture_w <= 0 || picture_h <= 0) return {1, 1};
  return {std::max(1, view.w / picture_w), std::max(1, view.h / picture_h)};
}

std::pair<int, int> DefaultWindowSize(int desktop_w, int desktop_h) {
  // Room for the window's frame and title bar.
  const int room_w = desktop_w - 16, room_h = desktop_h - 64;
  // A 1920x1080 desktop leaves 1904x1016, so k is 2 and the window 1280x960.
  const int k = std::min(room_w / 640, room_h / 480);
  if (k >= 1) return {640 * k, 480 * k};
  const ViewRect v = FitFourThree(std::max(room_w, 320), std::max(room_h, 240));
  return {v.w, v.h};
}

}  // namespace kobrix
