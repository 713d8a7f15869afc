// The 640x480 pictures: the opening title, the closing hall with its big
// screen, and the nine credit overlays that appear on that screen.
#include <string_view>

#include "tools/data/demo/draw.h"
#include "tools/data/demo/palette_util.h"
#include "tools/data/demo/records.h"

namespace kobrix::data {
namespace {

constexpr int kW = 640;
constexpr int kH = 480;

// Stored palettes have 8-bit components; the helpers take 6-bit ones.
void ScaleUp(std::array<uint8_t, 768>& pal) {
  // 63 becomes 252; a component of 64 would wrap to 0. Run this once, after the last 6-bit entry
  // is set.
  for (uint8_t& v : pal) v = static_cast<uint8_t>(v * 4);
}

// The shadow goes first so that the text covers it, one font pixel down and right. shadow_colour
// is an int so that -1 can mean none while 0 stays a usable colour. Ten characters at scale 3 are
// 240 pixels wide and start at x = 200.
void CentredText(Canvas& c, std::string_view s, int y, uint8_t colour, int scale, int shadow_colour = -1) {
  int x = (kW - TextWidth(s, scale)) / 2;
  if (shadow_colour >= 0) c.Text(x + scale, y + scale, s, static_cast<uint8_t>(shadow_colour), scale);
  c.Text(x, y, s, colour, scale);
}

// Paints from back to front: sky, stars, sun, skyline, floor, grid, then the title, each covering
// what lies behind it.
IndexedPicture Opening() {
  constexpr int kSky = 1, kTitle = 101, kFloor = 133, kBuilding = 165, kWindowC = 167, kGridC = 168, kSun = 169;
  constexpr int kWhiteC = 250, kGreyC = 251;
  IndexedPicture p{kW, kH, {}, {}};
  Gradient(p.palette, kSky, 60, {1, 1, 8}, {24, 6, 32});
  Gradient(p.palette, kSky + 60, 40, {24, 6, 32}, {62, 34, 16});
  Gradient(p.palette, kTitle, 32, {63, 60, 30}, {50, 20, 4});
  Gradient(p.palette, kFloor, 32, {6, 2, 14}, {22, 4, 30});
  Gradient(p.palette, kSun, 16, {63, 58, 12}, {63, 16, 24});
  SetEntry(p.palette, kBuilding, {3, 2, 8});
  SetEntry(p.palette, kBuilding + 1, {7, 5, 14});
  SetEntry(p.palette, kWindowC, {60, 52, 20});
  SetEntry(p.palette, kGridC, {63, 20, 50});
  SetEntry(p.palette, kWhiteC, {63, 63, 63});
  SetEntry(p.palette, kGreyC, {40, 40, 48});
  ScaleUp(p.palette);

  Canvas c(kW, kH);
  // Stars and skyline take their numbers from this one sequence, so adding or dropping a draw
  // changes everything drawn from it afterwards.
  Rng rng(3000);
  const int horizon = 330;
  // The factor 99 spans both sky gradients: row 0 takes entry 1 and row 329 takes entry 100.
  for (int y = 0; y < horizon; ++y) c.FillRect(0, y, kW, 1, static_cast<uint8_t>(kSky + y * 99 / (horizon - 1)));
  // Stars stay above row 220, where the sun's top begins.
  for (int i = 0; i < 260; ++i) c.Set(rng.Below(kW), rng.Below(220), rng.Below(4) == 0 ? kWhiteC : kGreyC);
  const int r = 110;
  for (int y = horizon - r; y < horizon; ++y) {
    int dy = horizon - y;
    // Cuts the lower half of the sun into stripes, one every 12 rows, through which the sky shows.
    // They thicken towards the horizon: one row at dy = 48, five at dy = 12 to 16, six at dy = 1
    // to 6.
    int gap = dy < r / 2 ? 1 + (r / 2 - dy) / 8 : 0;
    if (gap > 0 && (dy % 12) < gap) continue;
    int half = ISqrt(r * r - dy * dy);
    c.FillRect(kW / 2 - half, y, 2 * half + 1, 1, static_cast<uint8_t>(kSun + (y - (horizon - r)) * 15 / r));
  }
  int x = 0;
  while (x < kW) {
    int w = rng.Range(24, 60), h = rng.Range(20, 100);
    c.FillRect(x, horizon - h, w, h, static_cast<uint8_t>(kBuilding + (rng.Below(3) == 0 ? 1 : 0)));
    for (int wy = horizon - h + 6; wy < horizon - 6; wy += 10) {
      // The bounds leave at least three columns of wall to the right of a 4-pixel window, and
      // three rows below it.
      for (int wx = x + 4; wx < x + w - 6; wx += 9) {
        if (rng.Below(3) == 0) c.FillRect(wx, wy, 4, 4, kWindowC);
      }
    }
    x += w + rng.Below(8);
  }
  for (int y = horizon; y < kH; ++y) {
    c.FillRect(0, y, kW, 1, static_cast<uint8_t>(kFloor + (y - horizon) * 31 / (kH - 1 - horizon)));
  }
  // Squared distances (1, 4, 9 up to 144 rows below the horizon) spread the cross lines apart as
  // they come nearer. The lines fanning out below run far past the sides, to x = 1580 for i = 14,
  // so the grid fills the floor's corners.
  for (int k = 1; horizon + k * k < kH; ++k) c.FillRect(0, horizon + k * k, kW, 2, kGridC);
  for (int i = -14; i <= 14; ++i) c.Line(kW / 2 + i * 16, horizon, kW / 2 + i * 90, kH - 1, kGridC);

  uint8_t rows[8];
  // Every fourth entry of the 32-step title ramp, 101 to 129, one for each font row.
  for (int k = 0; k < 8; ++k) rows[k] = static_cast<uint8_t>(kTitle + k * 4);
  const std::string_view title = "KOBRIXXEN";
  int tx = (kW - TextWidth(title, 7)) / 2;
  c.Text(tx + 6, 60 + 6, title, 0, 7);
  c.TextRows(tx, 60, title, rows, 7);
  CentredText(c, "FAXON '94 PARTY REPORT", 140, kWhiteC, 3, 0);
  p.pixels = std::move(c.px);
  return p;
}

// The closing hall. Its big screen (kScreen*) is plain black, where the
// overlays put their texts; colour 32 is left to the texts.
constexpr int kScreenX = 104, kScreenY = 64, kScreenW = 432, kScreenH = 264;
// First entries of the hall's colour runs. The wall ends at 31 and the lights start at 33, which
// keeps 32 free.
constexpr int kWall = 1, kLight = 33, kCrowd = 65, kStage = 81, kFrameC = 97, kSpeaker = 99, kBanner = 101;

// The hall and the overlays share this table, scaled to 8 bits before it is returned.
std::array<uint8_t, 768> ClosingPalette() {
  std::array<uint8_t, 768> pal{};
  Gradient(pal, kWall, 31, {2, 0, 6}, {14, 6, 24});
  Gradient(pal, kLight, 32, {20, 16, 4}, {63, 60, 40});
  Gradient(pal, kCrowd, 16, {0, 0, 0}, {10, 6, 16});
  Gradient(pal, kStage, 16, {16, 8, 20}, {36, 20, 40});
  SetEntry(pal, kFrameC, {44, 44, 52});
  SetEntry(pal, kFrameC + 1, {24, 24, 32});
  SetEntry(pal, kSpeaker, {6, 6, 8});
  SetEntry(pal, kSpeaker + 1, {20, 20, 24});
  Gradient(pal, kBanner, 8, {60, 30, 63}, {30, 10, 40});
  SetEntry(pal, kCreditColour, {0, 0, 0});
  ScaleUp(pal);
  return pal;
}

IndexedPicture Closing() {
  IndexedPicture p{kW, kH, ClosingPalette(), {}};
  Canvas c(kW, kH);
  Rng rng(3010);
  // The factor 30 stops the wall at entry 31; one step more would paint it in kCreditColour.
  for (int y = 0; y < kH; ++y) c.FillRect(0, y, kW, 1, static_cast<uint8_t>(kWall + y * 30 / (kH - 1)));
  for (int lx = 40; lx < kW; lx += 80) {
    c.FillEllipse(lx, 10, 14, 5, kLight + 31);
    for (int y = 16; y < 60; ++y) {
      int half = 4 + (y - 16) / 3;
      for (int xx = lx - half; xx <= lx + half; ++xx) {
        // Sets one pixel in four along diagonals, so the wall shows through the beam. The beam
        // widens from 4 to 18 pixels each side and fades from kLight + 20 to kLight + 6.
        if (((xx + y) & 3) == 0) c.Set(xx, y, static_cast<uint8_t>(kLight + 20 - (y - 16) / 3));
      }
    }
  }
  uint8_t rows[8];
  for (int k = 0; k < 8; ++k) rows[k] = static_cast<uint8_t>(kBanner + k);
  c.TextRows((kW - TextWidth("FAXON '94", 2)) / 2, 36, "FAXON '94", rows, 2);
  // Largest rectangle first: each smaller one leaves a 3-pixel border of the one before.
  c.FillRect(kScreenX - 6, kScreenY - 6, kScreenW + 12, kScreenH + 12, kFrameC + 1);
  c.FillRect(kScreenX - 3, kScreenY - 3, kScreenW + 6, kScreenH + 6, kFrameC);
  c.FillRect(kScreenX, kScreenY, kScreenW, kScreenH, 0);
  for (int sx : {20, kW - 80}) {
    c.FillRect(sx, 180, 60, 170, kSpeaker);
    for (int k = 0; k < 3; ++k) {
      c.FillCircle(sx + 30, 210 + k * 52, 22, kSpeaker + 1);
      c.FillCircle(sx + 30, 210 + k * 52, 8, kSpeaker);
    }
  }
  c.FillRect(0, 350, kW, 30, kStage + 8);
  c.FillRect(0, 350, kW, 3, kStage + 15);
  // Rows of heads from far to near, so that nearer ones cover those behind. Each row is larger and
  // darker than the last: radius 14 to 26, colour 73 down to 67.
  for (int row = 0; row < 4; ++row) {
    int y = 384 + row * 26, rad = 14 + row * 4;
    uint8_t colour = static_cast<uint8_t>(kCrowd + 8 - row * 2);
    for (int hx = rng.Below(20); hx < kW + rad; hx += rad * 2 + rng.Below(12)) {
      c.FillEllipse(hx, y, rad, rad + 3, colour);
      // The height kH reaches past the bottom edge from every row, so no background is left under
      // the shoulders.
      c.FillRect(hx - rad - 6, y + rad, rad * 2 + 13, kH, colour);
    }
  }
  p.pixels = std::move(c.px);
  return p;
}

// Unused lines must be empty strings, not null, because Overlay reads their first character. Empty
// lines at the end take no room, while one between two texts keeps its row.
struct OverlayText {
  const char* heading;
  int heading_scale;
  const char* lines[3];
};

// Overlay k takes entry k - 1. The screen is 432 pixels wide, which holds 18 characters of a
// heading at scale 3 or 27 of a line at scale 2.
constexpr OverlayText kOverlays[9] = {
    {"THE REPORT", 3, {"BY KOBRIXXEN", "", ""}},
    {"CODE", 3, {"THE SLIDE SHOW", "AND ITS PLAYER", ""}},
    {"GRAPHICS", 3, {"PIXEL ART", "", ""}},
    {"PHOTOS", 3, {"TAKEN AT THE PARTY", "DAY AND NIGHT", ""}},
    {"ANIMATIONS", 3, {"FRAME BY FRAME", "", ""}},
    {"MUSIC", 3, {"FOUR MODULES", "", ""}},
    {"GREETINGS", 3, {"TO ALL GROUPS", "AND VISITORS", ""}},
    {"THANKS", 3, {"TO THE ORGANISERS", "AND THE HALL CREW", ""}},
    {"THE END", 5, {"SEE YOU NEXT YEAR!", "", "PRESS A KEY"}},
};

// An overlay: the screen area blank (wiping the credits before it) with this
// credit's text in colour 32; everything else 254, which keeps the hall.
IndexedPicture Overlay(int k) {
  IndexedPicture p{kW, kH, ClosingPalette(), {}};
  // These two are set after ClosingPalette has scaled its table, so they are given in 8 bits
  // directly.
  SetEntry(p.palette, kCreditColour, {255, 255, 255});
  SetEntry(p.palette, kOverlayKeep, {96, 96, 96});
  Canvas c(kW, kH, kOverlayKeep);
  c.FillRect(kScreenX, kScreenY, kScreenW, kScreenH, 0);
  const OverlayText& t = kOverlays[k - 1];
  const char* const* last = t.lines + 3;
  while (last > t.lines && last[-1][0] == 0) --last;
  // Lines are 16 pixels high and 32 apart, so the gap after the last is taken off. THE END counts
  // three lines: 40 + 36 + 96 - 16 = 156, which puts its heading at row 118.
  const int block = 8 * t.heading_scale + 36 + static_cast<int>(last - t.lines) * 32 - 16;
  int y = kScreenY + (kScreenH - block) / 2;
  // Centring on the picture also centres on the screen, whose margins are 104 pixels on both
  // sides.
  CentredText(c, t.heading, y, kCreditColour, t.heading_scale);
  y += 8 * t.heading_scale + 36;
  for (const char* const* line = t.lines; line < last; ++line) {
    CentredText(c, *line, y, kCreditColour, 2);
    y += 32;
  }
  p.pixels = std::move(c.px);
  return p;
}

}  // namespace

// Numbers outside the range fall to the opening or the closing, so Overlay gets only the records
// between them, which must match the nine entries of kOverlays.
IndexedPicture MakeRlePicture(int r) {
  if (r <= kRleOpeningRecord) return Opening();
  if (r >= kRleClosingRecord) return Closing();
  return Overlay(r);
}

}  // namespace kobrix::data
