// The CPU scaler of the window's surface: crisp whole-number steps, smooth
// remainders, and partial redraws identical to whole ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "host/picture/scaler.h"

namespace kobrix {
namespace {

// The fixed seed gives the same picture on each run, so a failing pixel can be found again. The
// mask keeps the top byte clear, as in 0x00RRGGBB words.
std::vector<uint32_t> Noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (auto& v : p) v = rng() & 0xFFFFFF;
  return p;
}

// Pixels start at zero, so an output pixel that no draw writes reads as black. At multiplies by
// the output's width and checks no bounds.
struct Output {
  int w, h;
  std::vector<uint32_t> px;
  Output(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, 0) {}
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// A fresh Scaler and a fresh output make the result independent of earlier draws, which is why the
// redraw test can use it as its reference.
Output DrawAll(int pw, int ph, const std::vector<uint32_t>& picture, int ow, int oh, ScaleFilter f) {
  Scaler s;
  s.Configure(pw, ph, FitFourThree(ow, oh), f);
  Output out(ow, oh);
  s.Draw(picture.data(), out.px.data(), ow, 0, 0, pw, ph);
  return out;
}

// The scaler's first, plain form, pixel by pixel: each output column's two
// picture columns and weight, then each output row's two rows and weight.
struct Tap {
  int first, second, weight;
};

Tap ReferenceTap(int u, int picture, int output, ScaleFilter filter) {
  if (filter == ScaleFilter::Nearest) {
    const int s = static_cast<int>((2 * static_cast<int64_t>(u) + 1) * picture / (2 * static_cast<int64_t>(output)));
    return {s, s, 0};
  }
  const int k = std::max(1, output / picture);
  const int64_t pre = static_cast<int64_t>(picture) * k;
  const int64_t p = ((2 * static_cast<int64_t>(u) + 1) * pre * 256) / (2 * static_cast<int64_t>(output)) - 128;
  const int64_t i = p < 0 ? 0 : p / 256;
  const int w = p < 0 ? 0 : static_cast<int>(p % 256);
  const int first = static_cast<int>(std::min<int64_t>(i, pre - 1) / k);
  const int second = static_cast<int>(std::min<int64_t>(i + 1, pre - 1) / k);
  return {first, second, first == second ? 0 : w};
}

uint32_t ReferenceMix(uint32_t a, uint32_t b, int w) {
  const uint32_t rb = ((a & 0xFF00FF) * static_cast<uint32_t>(256 - w) + (b & 0xFF00FF) * static_cast<uint32_t>(w)) >> 8;
  const uint32_t g = ((a & 0x00FF00) * static_cast<uint32_t>(256 - w) + (b & 0x00FF00) * static_cast<uint32_t>(w)) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

Output ReferenceDraw(int pw, int ph, const std::vector<uint32_t>& picture, int ow, int oh, ScaleFilter f) {
  const ViewRect v = FitFourThree(ow, oh);
  Output out(ow, oh);
  for (int y = 0; y < v.h; ++y) {
    const Tap r = ReferenceTap(y, ph, v.h, f);
    for (int x = 0; x < v.w; ++x) {
      const Tap c = ReferenceTap(x, pw, v.w, f);
      auto across = [&](int row) {
        const uint32_t* p = picture.data() + static_cast<size_t>(row) * pw;
        return c.weight ? ReferenceMix(p[c.first], p[c.second], c.weight) : p[c.first];
      };
      const uint32_t a = across(r.first);
      out.px[static_cast<size_t>(v.y + y) * ow + v.x + x] = r.weight ? ReferenceMix(a, across(r.second), r.weight) : a;
    }
  }
  return out;
}

// The fast paths (whole steps, few or many mixed columns, mixed rows) give
// the plain form's pixels exactly, at the window sizes people use and at odd
// ones; the pictures' fourth byte set, as nothing promises it is clear.
TEST(Scaler, EveryPathGivesThePlainFormsPixels) {
  const struct {
    int pw, ph;
  } pictures[] = {{320, 200}, {640, 480}, {720, 400}};
  const struct {
    int ow, oh;
  } windows[] = {{640, 480},  {1280, 960}, {1920, 1080}, {1440, 1080}, {2560, 1440},
                 {1000, 1000}, {1917, 1033}, {333, 251},   {320, 240},  {3840, 2160}};
  for (const ScaleFilter f : {ScaleFilter::Sharp, ScaleFilter::Nearest}) {
    for (const auto& p : pictures) {
      std::mt19937 rng(p.pw);
      std::vector<uint32_t> picture(static_cast<size_t>(p.pw) * p.ph);
      for (auto& v : picture) v = rng();
      for (const auto& w : windows) {
        SCOPED_TRACE(testing::Message() << p.pw << "x" << p.ph << " at " << w.ow << "x" << w.oh << " filter "
                                        << static_cast<int>(f));
        const Output fast = DrawAll(p.pw, p.ph, picture, w.ow, w.oh, f);
        const Output plain = ReferenceDraw(p.pw, p.ph, picture, w.ow, w.oh, f);
        ASSERT_EQ(fast.px, plain.px);
      }
    }
  }
}

TEST(Scaler, WholeStepsAreExactCopiesAndNearestNeverMixes) {
  const struct {
    int pw, ph, ow, oh;
    ScaleFilter filter;
  } cases[] = {{320, 240, 1280, 960, ScaleFilter::Sharp},  // whole factors both ways
               {320, 200, 1440, 1080, ScaleFilter::Nearest},
               {720, 400, 640, 480, ScaleFilter::Nearest}};
  for (const auto& c : cases) {
    const auto pic = Noise(c.pw, c.ph, 1);
    const Output out = DrawAll(c.pw, c.ph, pic, c.ow, c.oh, c.filter);
    const ViewRect v = FitFourThree(c.ow, c.oh);
    for (int y = 0; y < v.h; ++y) {
      for (int x = 0; x < v.w; ++x) {
        // Samples at the centre of the output pixel: (x + 1/2) * pw / v.w, doubled to stay in
        // integers and rounded down. For 320 columns on 1440, x = 3 gives 2240 / 2880 = 0 and x =
        // 4 gives 2880 / 2880 = 1, so source columns take four or five output columns in turn.
        const int sx = static_cast<int>((2 * x + 1) * static_cast<int64_t>(c.pw) / (2 * v.w));
        const int sy = static_cast<int>((2 * y + 1) * static_cast<int64_t>(c.ph) / (2 * v.h));
        ASSERT_EQ(out.At(v.x + x, v.y + y), pic[static_cast<size_t>(sy) * c.pw + sx]) << x << "," << y;
      }
    }
  }
}

TEST(Scaler, SharpMixesOnlyAtTheEdgesOfPictureRows) {
  // 320x200 at 1280x960: columns are whole steps of 4; rows are prescaled
  // by 4 to 800 and smoothed to 960, so the mix between two picture rows
  // spans at most the two output rows that one prescaled row covers.
  std::vector<uint32_t> pic(320 * 200);
  // Neighbouring rows are pure black and pure white, so a value that is neither can only come from
  // mixing two rows.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) pic[y * 320 + x] = y % 2 ? 0xFFFFFF : 0;
  }
  const Output out = DrawAll(320, 200, pic, 1280, 960, ScaleFilter::Sharp);
  int mixed = 0, run = 0;
  for (int y = 0; y < 960; ++y) {
    const uint32_t v = out.At(0, y);
    for (int x = 1; x < 1280; ++x) ASSERT_EQ(out.At(x, y), v) << "row " << y;
    // Length of the current run of mixed rows. A pure row resets it, so the limit applies to each
    // soft edge separately.
    run = (v != 0 && v != 0xFFFFFF) ? run + 1 : 0;
    mixed += run > 0;
    ASSERT_LE(run, 2) << "a soft edge at row " << y;
  }
  // Some mixing must occur, or the rows were not smoothed at all. The 200 rows have 199 edges
  // between them, so a limit of 320 leaves room for one mixed row at each edge but not for two.
  EXPECT_GT(mixed, 0);
  EXPECT_LT(mixed, 960 / 3);
}

TEST(Scaler, RedrawingAChangedPartEqualsDrawingAll) {
  const struct {
    int pw, ph, ow, oh;
    ScaleFilter filter;
    int x0, y0, x1, y1;  // the changed part of the picture
  } cases[] = {{320, 200, 1920, 1080, ScaleFilter::Sharp, 80, 12, 242, 133},
               {320, 200, 1280, 960, ScaleFilter::Sharp, 0, 0, 1, 1},
               {320, 200, 1280, 960, ScaleFilter::Sharp, 319, 199, 320, 200},
               {720, 400, 640, 480, ScaleFilter::Sharp, 100, 50, 300, 51},
               {640, 480, 1000, 1000, ScaleFilter::Nearest, 5, 5, 600, 470}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " at " << c.ow << "x" << c.oh);
    // The second noise picture has another seed, so the changed part really differs while the rest
    // stays equal. Its bounds are half-open: 319, 199, 320, 200 is the last pixel alone.
    auto before = Noise(c.pw, c.ph, 2);
    auto after = before;
    const auto fresh = Noise(c.pw, c.ph, 3);
    for (int y = c.y0; y < c.y1; ++y) {
      for (int x = c.x0; x < c.x1; ++x) after[y * c.pw + x] = fresh[y * c.pw + x];
    }
    Scaler s;
    s.Configure(c.pw, c.ph, FitFourThree(c.ow, c.oh), c.filter);
    Output partial(c.ow, c.oh);
    // The partial redraw relies on the output already holding the earlier picture at the same
    // scale, so the whole of it is drawn first and a copy is kept.
    s.Draw(before.data(), partial.px.data(), c.ow, 0, 0, c.pw, c.ph);
    const Output old = partial;
    const ViewRect r = s.Draw(after.data(), partial.px.data(), c.ow, c.x0, c.y0, c.x1, c.y1);
    const Output whole = DrawAll(c.pw, c.ph, after, c.ow, c.oh, c.filter);
    EXPECT_EQ(partial.px, whole.px);
    // Compares the old output with the full redraw, not with the partial one. A returned rectangle
    // that is too small therefore fails even if Draw itself wrote the right pixels.
    for (int y = 0; y < c.oh; ++y) {
      for (int x = 0; x < c.ow; ++x) {
        const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        if (!inside) {
          ASSERT_EQ(old.At(x, y), whole.At(x, y)) << "changed outside the rectangle at " << x << "," << y;
        }
      }
    }
  }
}

// What the window draws over the picture (a label in its corner) goes again
// with the picture's own pixels there, and nothing else is touched; the part
// of the area in the black border is the caller's.
TEST(Scaler, DrawingAnAreaPutsThePictureBackThereOnly) {
  const struct {
    int pw, ph, ow, oh;
    ScaleFilter filter;
    ViewRect area;
  } cases[] = {{720, 400, 640, 480, ScaleFilter::Sharp, {500, 4, 136, 24}},
               {320, 200, 1920, 1080, ScaleFilter::Sharp, {1500, 8, 412, 60}},
               {640, 480, 1000, 1000, ScaleFilter::Nearest, {0, 0, 1000, 200}},
               {320, 200, 1280, 960, ScaleFilter::Sharp, {-5, 950, 20, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " at " << c.ow << "x" << c.oh);
    const auto picture = Noise(c.pw, c.ph, 4);
    const Output whole = DrawAll(c.pw, c.ph, picture, c.ow, c.oh, c.filter);
    Output drawn = whole;
    const ViewRect view = FitFourThree(c.ow, c.oh);
    auto in = [](const ViewRect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; };
    for (int y = 0; y < c.oh; ++y) {
      for (int x = 0; x < c.ow; ++x) {
        if (in(c.area, x, y)) drawn.px[static_cast<size_t>(y) * c.ow + x] = 0x123456;
      }
    }
    Scaler s;
    s.Configure(c.pw, c.ph, view, c.filter);
    const ViewRect r = s.DrawArea(picture.data(), drawn.px.data(), c.ow, c.area);
    for (int y = 0; y < c.oh; ++y) {
      for (int x = 0; x < c.ow; ++x) {
        const bool back = in(c.area, x, y) && in(view, x, y);
        ASSERT_EQ(drawn.At(x, y), back || !in(c.area, x, y) ? whole.At(x, y) : 0x123456u) << x << "," << y;
        if (back) {
          ASSERT_TRUE(in(r, x, y)) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kobrix
