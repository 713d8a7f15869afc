// The 320x200 pictures: the title and credits of the 320x200 path (each with
// its own colour table) and the report background (in the report's colours).
#include <string_view>
#include <vector>

#include "tools/data/demo/draw.h"
#include "tools/data/demo/palette_util.h"
#include "tools/data/demo/records.h"
#include "tools/data/demo/report_colours.h"

namespace kobrix::data {
namespace {

constexpr int kW = 320;
constexpr int kH = 200;

// Colour table layout shared by the title and credits pictures.
constexpr int kSky = 1;        // 64 entries, background from top to bottom
constexpr int kHeading = 65;   // 32 entries, heading letters from top to bottom
constexpr int kGround = 97;    // 32 entries
// Two entries, this one and the next, a little lighter.
constexpr int kDark = 129;     // silhouettes
constexpr int kGrid = 140;     // floor grid lines
constexpr int kAccent = 141;   // 16 entries, sun or planet
constexpr int kWhiteE = 250;
constexpr int kGreyE = 251;
constexpr int kWindow = 253;

// Colour components here run from 0 to 63; the white entry is 63, 63, 63.
struct Theme {
  Rgb sky_top, sky_mid, sky_bottom;
  Rgb heading_top, heading_bottom;
  Rgb ground_far, ground_near;
  Rgb accent_a, accent_b;
  Rgb grid;
};

// Fills the entries the scenes draw with. Entry 0 is not set and stays black, since the table
// starts zeroed; the text shadows rely on that.
void ApplyTheme(IndexedPicture& p, const Theme& t) {
  Gradient(p.palette, kSky, 40, t.sky_top, t.sky_mid);
  // Starts at sky_mid again, where the first part ended, so the 40 and 24 entries join without a
  // step in colour.
  Gradient(p.palette, kSky + 40, 24, t.sky_mid, t.sky_bottom);
  Gradient(p.palette, kHeading, 32, t.heading_top, t.heading_bottom);
  Gradient(p.palette, kGround, 32, t.ground_far, t.ground_near);
  Gradient(p.palette, kAccent, 16, t.accent_a, t.accent_b);
  SetEntry(p.palette, kDark, {3, 2, 8});
  SetEntry(p.palette, kDark + 1, {7, 5, 14});
  SetEntry(p.palette, kGrid, t.grid);
  SetEntry(p.palette, kWhiteE, {63, 63, 63});
  SetEntry(p.palette, kGreyE, {40, 40, 48});
  SetEntry(p.palette, kWindow, {60, 52, 20});
}

void Sky(Canvas& c, int bottom) {
  // Spreads the 64 sky entries over the rows: with bottom = 140, row 0 takes the first, row 70 the
  // 32nd and row 139 the last. bottom must be greater than 1, or the division is by zero.
  for (int y = 0; y < bottom; ++y) c.FillRect(0, y, kW, 1, static_cast<uint8_t>(kSky + y * 63 / (bottom - 1)));
}

void Stars(Canvas& c, Rng& rng, int count, int bottom) {
  for (int i = 0; i < count; ++i) {
    int x = rng.Below(kW), y = rng.Below(bottom);
    c.Set(x, y, rng.Below(4) == 0 ? kWhiteE : kGreyE);
  }
}

// A sun sinking behind the horizon, its lower half cut into stripes.
void StripedSun(Canvas& c, int cx, int horizon, int r) {
  for (int y = horizon - r; y < horizon; ++y) {
    int dy = horizon - y;
    // Gaps start below half the radius and widen towards the horizon. With r = 46, one row in
    // seven is left out at dy = 21, and up to four in seven close to the horizon.
    int gap = (horizon - y) < r / 2 ? 1 + (r / 2 - dy) / 6 : 0;
    if (gap > 0 && (dy % 7) < gap) continue;
    // Half the chord of the circle at this height; the centre lies on the horizon, so only the
    // upper half of the disc appears.
    int half = ISqrt(r * r - dy * dy);
    c.FillRect(cx - half, y, 2 * half + 1, 1, static_cast<uint8_t>(kAccent + (y - (horizon - r)) * 15 / r));
  }
}

void Skyline(Canvas& c, Rng& rng, int horizon) {
  int x = 0;
  while (x < kW) {
    int w = rng.Range(10, 28), h = rng.Range(8, 42);
    // About one house in three takes the lighter of the two dark entries, which keeps neighbours
    // apart.
    c.FillRect(x, horizon - h, w, h, kDark + (rng.Below(3) == 0 ? 1 : 0));
    for (int wy = horizon - h + 3; wy < horizon - 3; wy += 5) {
      for (int wx = x + 2; wx < x + w - 3; wx += 4) {
        if (rng.Below(3) == 0) c.FillRect(wx, wy, 2, 2, kWindow);
      }
    }
    // Leaves 0 to 3 columns of sky between houses; the last one may run off the right edge and is
    // clipped.
    x += w + rng.Below(4);
  }
}

// A floor in perspective: rows darkening towards the horizon, grid lines
// running to a vanishing point.
void GridFloor(Canvas& c, int horizon) {
  for (int y = horizon; y < kH; ++y) {
    c.FillRect(0, y, kW, 1, static_cast<uint8_t>(kGround + (y - horizon) * 31 / (kH - 1 - horizon)));
  }
  // The distance grows with k * k / 2, giving rows 0, 2, 4, 8, 12, 18 below the horizon, so the
  // lines spread apart towards the viewer.
  for (int k = 1; horizon + k * k / 2 < kH; ++k) c.FillRect(0, horizon + k * k / 2, kW, 1, kGrid);
  // Lines are 8 columns apart at the horizon and 48 at the bottom. The outer ones end far outside
  // the canvas, where Set drops their pixels.
  for (int i = -12; i <= 12; ++i) c.Line(kW / 2 + i * 8, horizon, kW / 2 + i * 48, kH - 1, kGrid);
}

void CopperBars(Canvas& c) {
  for (int y = 0; y < kH; ++y) c.FillRect(0, y, kW, 1, kSky);
  const int centres[] = {30, 70, 110, 150, 185};
  for (int i = 0; i < 5; ++i) {
    for (int d = -9; d <= 9; ++d) {
      // The level falls from 63 in the middle of a bar to 0 at its edge (9 * 7 = 63), so it stays
      // within the sky entries and meets the background colour.
      int level = 63 - (d < 0 ? -d : d) * 7;
      c.FillRect(0, centres[i] + d, kW, 1, static_cast<uint8_t>(kSky + level));
    }
  }
}

void Planet(Canvas& c, Rng& rng) {
  // Uses just the first 20 sky entries, so the background stays near the top colour.
  for (int y = 0; y < kH; ++y) c.FillRect(0, y, kW, 1, static_cast<uint8_t>(kSky + y * 20 / kH));
  Stars(c, rng, 200, kH);
  const int cx = 250, cy = 150, r = 70;
  for (int y = cy - r; y <= cy + r; ++y) {
    for (int x = cx - r; x <= cx + r; ++x) {
      int dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy > r * r) continue;
      // The sum dx + dy + 2 * r grows from upper left to lower right, so the index falls: the
      // centre gets 15 - 7 = 8. High indexes lie towards accent_b, the darker end in this
      // picture's theme, which puts the bright side at the lower right.
      int light = 15 - ((dx + dy + 2 * r) * 15) / (4 * r);
      c.Set(x, y, static_cast<uint8_t>(kAccent + (light < 0 ? 0 : light > 15 ? 15 : light)));
    }
  }
  // A ring round the planet.
  for (int a = 0; a < 256; ++a) {
    int x = cx + Cos256(a) * (r + 30) / 1024, y = cy + Sin256(a) * 18 / 1024;
    // Past 128 the sine is negative, so that half of the ring lies above the centre and passes in
    // front of the planet. The lower half is drawn only outside the disc, as if it ran behind.
    if (a > 128 || (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) c.FillRect(x, y, 2, 1, kGreyE);
  }
}

void Stripes(Canvas& c) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int base = y * 40 / kH;
      // base reaches 39 and a stripe adds 16, so the highest offset is 55, inside the 64 sky
      // entries.
      c.Set(x, y, static_cast<uint8_t>(kSky + base + (((x + y) / 10) % 2 ? 16 : 0)));
    }
  }
}

void Rings(Canvas& c) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Rows count 6/5, which makes the rings round on a 4:3 screen, where 320x200 pixels are
      // taller than they are wide.
      int dx = x - kW / 2, dy = (y - kH / 2) * 6 / 5;
      int d = ISqrt(dx * dx + dy * dy);
      int v = (d / 3) % 32;
      // v rises to 15 and falls back, so neighbouring rings blend without an edge; the highest
      // offset is 8 + 45 = 53, still a sky entry.
      c.Set(x, y, static_cast<uint8_t>(kSky + 8 + (v < 16 ? v : 31 - v) * 3));
    }
  }
}

void HeadingText(Canvas& c, std::string_view s, int y, int scale) {
  uint8_t rows[8];
  // Steps of 4 spread the eight font rows over the 32 heading entries, the last row taking offset
  // 28.
  for (int r = 0; r < 8; ++r) rows[r] = static_cast<uint8_t>(kHeading + r * 4);
  int x = (kW - TextWidth(s, scale)) / 2;
  c.Text(x + 3, y + 3, s, 0, scale);
  c.TextRows(x, y, s, rows, scale);
}

void Line(Canvas& c, std::string_view s, int y, int scale) {
  int x = (kW - TextWidth(s, scale)) / 2;
  // The shadow offset equals the scale, one font pixel at either size.
  c.ShadowText(x, y, s, kWhiteE, 0, scale, scale);
}

IndexedPicture Title() {
  IndexedPicture p{kW, kH, {}, {}};
  ApplyTheme(p, {{1, 1, 8}, {24, 6, 32}, {62, 34, 16}, {63, 60, 30}, {50, 20, 4}, {6, 2, 14}, {22, 4, 30},
                 {63, 58, 12}, {63, 16, 24}, {63, 20, 50}});
  Canvas c(kW, kH);
  Rng rng(9000);
  const int horizon = 140;
  // Painted from far to near: the sun covers the stars, the skyline covers the sun, and the floor
  // starts at the horizon the others stand on.
  Sky(c, horizon);
  Stars(c, rng, 140, 90);
  StripedSun(c, kW / 2, horizon, 46);
  Skyline(c, rng, horizon);
  GridFloor(c, horizon);
  HeadingText(c, "KOBRIXXEN", 22, 4);
  Line(c, "FAXON '94 PARTY REPORT", 64, 1);
  p.pixels = std::move(c.px);
  return p;
}

// Headings are drawn at scale 3 and lines at scale 2, so 13 and 20 characters are the most that
// fit across 320 columns.
struct Credit {
  const char* heading;
  const char* lines[3];
};

constexpr Credit kCredits[6] = {
    {"CREDITS", {"THE KOBRIXXEN", "PARTY REPORT", "OF FAXON '94"}},
    {"PHOTOS", {"SHOT IN THE HALL", "BY DAY AND NIGHT", ""}},
    {"ANIMATION", {"FRAME BY FRAME", "IN SIXTEEN COLOURS", ""}},
    {"MUSIC", {"FOUR MODULES", "FOR THREE MOODS", "AND THE END"}},
    {"GREETINGS", {"TO ALL GROUPS", "AND VISITORS", "OF THE PARTY"}},
    {"SEE YOU", {"NEXT YEAR!", "THANKS FOR WATCHING", ""}},
};

// n must be 1..6, as it indexes both tables with n - 1. MakeArchivePicture sends other small
// numbers to the title, so kArchivePictures may not exceed 7 without new entries here.
IndexedPicture CreditsPicture(int n) {
  // Black ground, accent or grid colours belong to scenes that do not draw those parts; a scene
  // moved to another number needs them filled in.
  static const Theme themes[6] = {
      {{0, 0, 6}, {10, 20, 40}, {40, 56, 63}, {63, 63, 40}, {63, 30, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{2, 0, 10}, {30, 8, 36}, {60, 40, 30}, {50, 63, 63}, {10, 30, 50}, {4, 0, 12}, {24, 0, 30}, {0, 0, 0}, {0, 0, 0}, {0, 50, 63}},
      {{0, 0, 2}, {4, 4, 16}, {8, 8, 24}, {63, 50, 63}, {30, 10, 50}, {0, 0, 0}, {0, 0, 0}, {63, 50, 30}, {20, 6, 4}, {0, 0, 0}},
      {{10, 0, 0}, {30, 8, 4}, {50, 30, 10}, {63, 63, 63}, {30, 40, 63}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{0, 8, 4}, {4, 30, 20}, {20, 50, 40}, {63, 63, 20}, {63, 20, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{1, 0, 10}, {30, 4, 30}, {63, 36, 10}, {63, 63, 50}, {63, 10, 30}, {8, 0, 12}, {30, 0, 24}, {63, 60, 10}, {63, 10, 20}, {63, 30, 63}},
  };
  IndexedPicture p{kW, kH, {}, {}};
  ApplyTheme(p, themes[n - 1]);
  Canvas c(kW, kH);
  Rng rng(9000 + static_cast<uint32_t>(n));
  switch (n) {
    case 1: CopperBars(c); break;
    case 2: Sky(c, 120); Stars(c, rng, 80, 100); GridFloor(c, 120); break;
    case 3: Planet(c, rng); break;
    case 4: Stripes(c); break;
    case 5: Rings(c); break;
    default: Sky(c, 150); Stars(c, rng, 100, 100); StripedSun(c, kW / 2, 150, 60); Skyline(c, rng, 150); GridFloor(c, 150); break;
  }
  const Credit& cr = kCredits[n - 1];
  HeadingText(c, cr.heading, 24, 3);
  // Lines are 16 rows high at this scale and start at rows 80, 104 and 128, which leaves 8 rows
  // between them.
  for (int i = 0; i < 3; ++i) Line(c, cr.lines[i], 80 + i * 24, 2);
  p.pixels = std::move(c.px);
  return p;
}

}  // namespace

IndexedPicture MakeArchivePicture(int n) {
  if (n <= 0 || n >= kArchivePictures) return Title();
  return CreditsPicture(n);
}

IndexedPicture MakeReportBackground() {
  Canvas c(kW, kH);
  // Dark lavender, lightening a little towards the bottom, with faint diagonal stripes.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int level = y * 3 / kH;
      bool stripe = ((x + y) % 12) < 4;
      // level is 0..2 and a stripe adds 1, so only the first four ramp entries are used.
      c.Set(x, y, kLavenderRamp[level + (stripe ? 1 : 0)]);
    }
  }
  // The frame round the PictureWindow (rows 12..132, columns 80..241): a
  // raised bevel with a black rim against the window.
  const int fx = 72, fy = 4, fw = 178, fh = 137;
  c.FillRect(fx, fy, fw, fh, kPurpleRamp[8]);
  for (int i = 0; i < 3; ++i) {
    c.FillRect(fx + i, fy + i, fw - 2 * i, 1, kPurpleRamp[15 - i]);
    c.FillRect(fx + i, fy + i, 1, fh - 2 * i, kPurpleRamp[15 - i]);
    // The bottom and right edges come after the top and left ones and take the corners they share.
    c.FillRect(fx + i, fy + fh - 1 - i, fw - 2 * i, 1, kPurpleRamp[1 + i]);
    c.FillRect(fx + fw - 1 - i, fy + i, 1, fh - 2 * i, kPurpleRamp[1 + i]);
  }
  // Sunken edge just outside the window.
  c.FillRect(77, 9, 168, 2, kPurpleRamp[2]);
  c.FillRect(77, 9, 2, 127, kPurpleRamp[2]);
  c.FillRect(77, 134, 168, 2, kPurpleRamp[15]);
  c.FillRect(243, 9, 2, 127, kPurpleRamp[15]);
  // Runs one pixel outside the window, so the rim stays when the window's own area is filled.
  c.Frame(79, 11, 164, 123, kBlack);
  c.FillRect(80, 12, 162, 121, kBlack);
  // The -7 matches the +6 on the other side: both put the rivet 6 pixels in from the frame's
  // outermost pixel.
  for (int cx : {fx + 6, fx + fw - 7}) {
    for (int cy : {fy + 6, fy + fh - 7}) {
      c.FillCircle(cx, cy, 2, kPurpleRamp[17]);
      c.Set(cx - 1, cy - 1, kWhite);
    }
  }
  // Side panels with the words stacked letter under letter.
  auto stacked = [&c](int x, std::string_view word, Ramp ramp) {
    // Letters are 16 high and placed 20 apart, so "REPORT" needs 126 rows; the 24 columns leave 4
    // on each side of a letter.
    c.FillRect(x - 4, 10, 24, static_cast<int>(word.size()) * 20 + 6, kVioletRamp[0]);
    c.Frame(x - 4, 10, 24, static_cast<int>(word.size()) * 20 + 6, kVioletRamp[5]);
    for (size_t i = 0; i < word.size(); ++i) {
      uint8_t rows[8];
      // Shades fall from 255 in the top font row to 87 in the bottom one.
      for (int r = 0; r < 8; ++r) rows[r] = Shade(ramp, 255 - r * 24);
      c.Text(x + 1, 15 + static_cast<int>(i) * 20 + 1, word.substr(i, 1), kBlack, 2);
      c.TextRows(x, 15 + static_cast<int>(i) * 20, word.substr(i, 1), rows, 2);
    }
  };
  stacked(28, "PARTY", kPinkRamp);
  stacked(276, "REPORT", kPurpleRamp);
  // The party's name under the window.
  uint8_t rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = kTealRamp[11 - r];
  const std::string_view name = "FAXON '94";
  // Nine characters at scale 3 are 216 wide, so nx is 52; the name ends at row 175, above the line
  // at 182.
  int nx = (kW - TextWidth(name, 3)) / 2;
  c.Text(nx + 2, 152 + 2, name, kBlack, 3);
  c.TextRows(nx, 152, name, rows, 3);
  const std::string_view sub = "KOBRIXXEN PARTY REPORT";
  c.ShadowText((kW - TextWidth(sub)) / 2, 182, sub, kVioletRamp[14], kBlack);

  // The colour table stays zeroed here: the pixels are indexes into the report's palette, which
  // MakeFile copies in.
  IndexedPicture p{kW, kH, {}, std::move(c.px)};
  return p;
}

}  // namespace kobrix::data
