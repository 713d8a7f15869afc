// The one conversion of a shown frame to pixels: the window, the capture and
// the dumps take 0x00RRGGBB words, the page's canvas the bytes R, G, B, A of
// the same colours.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/picture/frame_pixels.h"

namespace kobrix {
namespace {

TEST(FramePixels, EveryModeInBothByteOrders) {
  std::vector<uint8_t> colours(768, 0);
  // Entry 5 is (63, 32, 1): 8-bit FF 82 04. Entry 7, the text screen's light grey, is (42, 42, 42): AA AA AA.
  colours[15] = 63, colours[16] = 32, colours[17] = 1;
  colours[21] = colours[22] = colours[23] = 42;
  for (const VideoMode mode : {VideoMode::Text3, VideoMode::Vga13h, VideoMode::Vesa101h}) {
    SCOPED_TRACE(VideoModeName(mode));
    int w = 0, h = 0;
    PictureSize(mode, w, h);
    std::vector<uint8_t> picture(mode == VideoMode::Text3 ? 4000 : static_cast<size_t>(w) * h, 0);
    if (mode == VideoMode::Text3) {
      picture[0] = 0xDB;  // a full block in light grey on black, top left
      picture[1] = 0x07;
    } else {
      picture[1] = 5;
    }
    FrameView f;
    f.mode = mode;
    f.picture = picture;
    f.colours = colours;
    std::vector<uint32_t> xrgb(static_cast<size_t>(w) * h, 0xDEADBEEF), rgba(xrgb.size(), 0xDEADBEEF);
    FramePixels(f, xrgb);
    FramePixels(f, rgba, PixelOrder::kRgba);
    if (mode == VideoMode::Text3) {
      EXPECT_EQ(xrgb[0], 0x00AAAAAAu);
    } else {
      EXPECT_EQ(xrgb[0], 0u);
      EXPECT_EQ(xrgb[1], 0x00FF8204u);
    }
    for (size_t i = 0; i < xrgb.size(); ++i) {
      const uint32_t p = xrgb[i];
      const uint8_t want[4] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                               255};
      ASSERT_EQ(p >> 24, 0u) << "pixel " << i;
      ASSERT_EQ(std::memcmp(&rgba[i], want, 4), 0) << "pixel " << i;
    }
  }
}

}  // namespace
}  // namespace kobrix
