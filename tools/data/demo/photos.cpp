// The party "photos": procedural scenes in the report's colours, each with
// its number in the lower right corner.
#include <cstdio>
#include <string_view>

#include "tools/data/demo/draw.h"
#include "tools/data/demo/records.h"
#include "tools/data/demo/report_colours.h"

namespace kobrix::data {
namespace {

constexpr int kW = kPhotoWidth;
constexpr int kH = kPhotoHeight;

// Wraps k round the five ramps; callers pass 0..4 from the generator.
Ramp RampOf(int k) {
  switch (k % 5) {
    case 0: return kTealRamp;
    case 1: return kPinkRamp;
    case 2: return kGoldRamp;
    case 3: return kPurpleRamp;
    default: return kLavenderRamp;
  }
}

void VerticalGradient(Canvas& c, int y0, int y1, Ramp r, int level0, int level1) {
  for (int y = y0; y < y1; ++y) {
    // Divides by the number of rows less one so that the last row reaches level1 exactly: over
    // rows 0..35 from 40 to 110, row 35 gets 110. The 1 stands in for a single row.
    c.FillRect(0, y, kW, 1, Shade(r, level0 + (level1 - level0) * (y - y0) / (y1 - y0 > 1 ? y1 - y0 - 1 : 1)));
  }
}

// A person seen from the front: body, head, hair; s is the head radius.
void Person(Canvas& c, Rng& rng, int x, int y, int s) {
  // Sizes are multiples of s, so one routine serves the distant crowd and the close groups. Parts
  // are painted from back to front: body, neck, head, hair, face.
  Ramp shirt = RampOf(rng.Below(5));
  int level = rng.Range(90, 200);
  c.FillEllipse(x, y + s * 3, s * 2, s * 2, Shade(shirt, level));
  c.FillRect(x - s * 2, y + s * 3, s * 4 + 1, s * 3, Shade(shirt, level));
  c.FillRect(x - s / 2, y + s / 2, s, s * 2, kPinkRamp[6]);
  c.FillCircle(x, y, s, kPinkRamp[7]);
  uint8_t hair = rng.Below(3) == 0 ? kGoldRamp[0] : kNightRamp[rng.Below(3)];
  // The cut at 0 keeps the upper half of the ellipse, so the hair does not run down over the face.
  c.FillEllipse(x, y - s / 3, s, s * 2 / 3 + 1, hair, 0);
  // Small heads get no face: at s = 2 both eye offsets round to 0 and would fall on one pixel.
  if (s >= 4) {
    c.Set(x - s / 3, y + s / 6, kBlack);
    c.Set(x + s / 3, y + s / 6, kBlack);
    c.FillRect(x - s / 3, y + s / 2, s * 2 / 3 + 1, 1, kPinkRamp[2]);
  }
}

void Monitor(Canvas& c, int x, int y, int w, int h, int glow) {
  c.FillRect(x, y, w, h, kLavenderRamp[9]);
  // The screen is inset by one pixel, which leaves the first rectangle visible as a rim.
  c.FillRect(x + 1, y + 1, w - 2, h - 2, Shade(kTealRamp, glow));
  c.FillRect(x + w / 2 - 1, y + h, 3, 2, kLavenderRamp[6]);
}

// Rows of tables with monitors and visitors, far to near.
void Hall(Canvas& c, Rng& rng) {
  VerticalGradient(c, 0, 36, kNightRamp, 40, 110);
  for (int x = 8 + rng.Below(12); x < kW; x += 24 + rng.Below(8)) c.FillEllipse(x, 5, 5, 2, kGoldRamp[3]);
  c.FillRect(30, 12, 100, 14, kPurpleRamp[3]);
  c.Text(48, 15, "FAXON'94", kTealRamp[10]);
  VerticalGradient(c, 36, kH, rng.Below(2) ? Ramp(kLavenderRamp) : Ramp(kPurpleRamp), 0, 120);
  // k = 0 is the farthest row. The rows lie at y = 40, 56, 76, 100 and 128 while s grows from 2 to
  // 6, and nearer rows are painted over farther ones.
  for (int k = 0; k < 5; ++k) {
    int s = 2 + k;
    int y = 40 + k * 14 + k * k * 2;
    int spacing = s * 7;
    int offset = rng.Below(spacing);
    // Starts one spacing to the left of the picture, so that a table cut by the edge still shows
    // its part.
    for (int x = offset - spacing; x < kW + spacing; x += spacing) {
      // About one seat in five stays empty. The monitor is drawn after the person and so stands in
      // front.
      if (rng.Below(5) != 0) Person(c, rng, x + s * 2, y - s * 3, s);
      Monitor(c, x, y - s * 2, s * 4, s * 3, rng.Range(100, 255));
    }
    // The table top begins where the monitor ends and covers its foot.
    c.FillRect(0, y + s, kW, s, kLavenderRamp[12]);
    c.FillRect(0, y + 2 * s, kW, s + 2, kLavenderRamp[3]);
  }
}

// The big screen with a demo on it, heads of the audience in front.
void BigScreen(Canvas& c, Rng& rng) {
  c.FillRect(0, 0, kW, kH, kNightRamp[rng.Range(1, 4)]);
  int sx = 18 + rng.Below(20), sy = 6, sw = 110 + rng.Below(20), sh = 68;
  c.FillRect(sx - 2, sy - 2, sw + 4, sh + 4, kLavenderRamp[5]);
  int a = rng.Below(256), b = rng.Range(3, 9), d = rng.Range(2, 7);
  Ramp r = rng.Below(2) ? Ramp(kTealRamp) : Ramp(kPurpleRamp);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      int v = Sin256(x * b + a) + Sin256(y * d + a / 2) + Sin256((x + y) * 3);
      // Maps the sum of three sines, -3072..3072, onto the shade range 0..255.
      c.Set(sx + x, sy + y, Shade(r, (v + 3072) * 255 / 6144));
    }
  }
  // A light beam from the projector at the back.
  for (int y = sy + sh; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The half width kH - y shrinks to a single column at the bottom. One pixel in four is set,
      // so the picture behind shows through.
      if (((x + y) & 3) == 0 && x > sx + sw / 2 - (kH - y) && x < sx + sw / 2 + (kH - y)) c.Set(x, y, kNightRamp[4]);
    }
  }
  // Three rows of heads, each lower and larger than the last (radius 6, 8, 10) and painted over
  // it; the front row is black.
  for (int row = 0; row < 3; ++row) {
    int y = 90 + row * 12, rad = 6 + row * 2;
    for (int x = rng.Below(10); x < kW; x += rad * 2 + rng.Below(6)) {
      c.FillEllipse(x, y, rad, rad + 2, row == 2 ? kBlack : kNightRamp[2 - row]);
      // The height kH runs past the bottom edge on purpose simple terms: FillRect clips it there.
      c.FillRect(x - rad - 2, y + rad, rad * 2 + 5, kH, row == 2 ? kBlack : kNightRamp[2 - row]);
    }
  }
}

// A group of visitors posing.
void Group(Canvas& c, Rng& rng) {
  Ramp wall = RampOf(rng.Below(5));
  VerticalGradient(c, 0, 90, wall, 20, 110);
  VerticalGradient(c, 90, kH, kLavenderRamp, 40, 10);
  for (int i = 0; i < 3; ++i) {
    int px = rng.Below(kW - 30), py = rng.Below(40);
    c.FillRect(px, py, 22, 30, Shade(RampOf(rng.Below(5)), 200));
    c.Frame(px, py, 22, 30, kBlack);
  }
  int people = rng.Range(3, 5);
  for (int i = 0; i < people; ++i) {
    // There are at least three people, so the divisor is never 0. They spread from column 20 to kW
    // - 20 before the random shift of up to 5.
    int x = 20 + i * (kW - 40) / (people - 1) + rng.Range(-5, 5);
    Person(c, rng, x, 45 + rng.Range(-6, 8), rng.Range(9, 12));
  }
}

// The stage: spotlights, a performer, stacks of speakers.
void Stage(Canvas& c, Rng& rng) {
  VerticalGradient(c, 0, 92, RampOf(rng.Below(5)), rng.Range(0, 60), 0);
  Ramp beam = RampOf(rng.Below(5));
  Ramp floor = RampOf(rng.Below(5));
  int lights = rng.Range(2, 4);
  for (int i = 0; i < lights; ++i) {
    int top = 20 + i * (kW - 40) / (lights - 1 > 0 ? lights - 1 : 1);
    int bottom = top + rng.Range(-40, 40);
    for (int y = 0; y < 100; ++y) {
      // The beam leans from top towards bottom and widens from a half width of 2 to 26 at row 99.
      int cx = top + (bottom - top) * y / 100, half = 2 + y / 4;
      for (int x = cx - half; x <= cx + half; ++x) {
        // Every other pixel is left alone, so the backdrop and crossing beams stay visible.
        if (((x + y) & 1) == 0) c.Set(x, y, Shade(beam, 200));
      }
    }
    c.FillCircle(top, 2, 4, kGoldRamp[3]);
  }
  // Painted after the beams, whose last rows, 92 to 99, it covers.
  c.FillRect(0, 92, kW, kH - 92, Shade(floor, 40));
  c.FillRect(0, 92, kW, 3, Shade(floor, 160));
  Person(c, rng, kW / 2 + rng.Range(-20, 20), 52, 8);
  // Both stacks are 26 wide and keep 4 columns from their edge of the picture.
  for (int x : {4, kW - 30}) {
    c.FillRect(x, 50, 26, 44, kNightRamp[2]);
    for (int k = 0; k < 2; ++k) {
      c.FillCircle(x + 13, 62 + k * 20, 8, kNightRamp[5]);
      c.FillCircle(x + 13, 62 + k * 20, 3, kBlack);
    }
  }
  c.ShadowText(kW / 2 - 16, 100, rng.Below(2) ? "LIVE" : "COMPO", kGoldRamp[3], kBlack);
}

// Night outside the hall.
void Night(Canvas& c, Rng& rng) {
  VerticalGradient(c, 0, 90, RampOf(rng.Below(5)), 0, rng.Range(80, 200));
  for (int i = 0; i < 90; ++i) c.Set(rng.Below(kW), rng.Below(70), rng.Below(3) ? kLavenderRamp[15] : kWhite);
  int mx = 20 + rng.Below(120), my = 12 + rng.Below(20);
  c.FillCircle(mx, my, 10, kGoldRamp[3]);
  c.FillCircle(mx + 3, my - 2, 2, kGoldRamp[2]);
  c.FillCircle(mx - 4, my + 3, 3, kGoldRamp[2]);
  c.FillRect(0, 90, kW, kH - 90, kNightRamp[1]);
  int x = 0;
  while (x < kW) {
    int w = rng.Range(14, 34), h = rng.Range(15, 50);
    // The houses rise from row 90 and reach 31 rows below it, over the ground painted before them.
    // The last one may pass the right edge, where it is clipped.
    c.FillRect(x, 90 - h, w, h + 31, kNightRamp[rng.Below(2)]);
    for (int wy = 90 - h + 3; wy < 110; wy += 6) {
      for (int wx = x + 3; wx < x + w - 3; wx += 5) {
        if (rng.Below(3) == 0) c.FillRect(wx, wy, 2, 3, kGoldRamp[rng.Below(2) + 1]);
      }
    }
    x += w;
  }
  // The sign comes after the houses so that none of them hides it.
  c.FillRect(40, 60, 80, 12, kBlack);
  c.Text(48, 62, "FAXON'94", kTealRamp[rng.Range(8, 11)]);
}

// A desk close up: monitor with text, keyboard, a drink.
void Desk(Canvas& c, Rng& rng) {
  VerticalGradient(c, 0, 80, RampOf(rng.Below(5)), rng.Range(0, 60), rng.Range(60, 160));
  Ramp table = RampOf(rng.Below(5));
  c.FillRect(0, 80, kW, kH - 80, Shade(table, 60));
  c.FillRect(0, 80, kW, 2, Shade(table, 150));
  int mx = 20 + rng.Below(30);
  c.FillRect(mx, 6, 100, 76, kLavenderRamp[11]);
  c.FillRect(mx + 6, 11, 88, 60, kBlack);
  c.FillRect(mx + 40, 82, 20, 6, kLavenderRamp[8]);
  static const char* lines[] = {"C:\\>DEMO", "LOADING...", "PARTY 94", "MEGA DEMO", "SOUND: ON", "OK", "READY."};
  for (int i = 0; i < 6; ++i) {
    std::string_view s = lines[rng.Below(7)];
    // Ten characters take 80 columns, which fits the 88-column screen with its left margin of 2.
    if (s.size() > 10) s = s.substr(0, 10);
    c.Text(mx + 8, 13 + i * 9, s, kTealRamp[rng.Range(6, 11)]);
  }
  c.FillRect(mx - 6, 94, 112, 20, kLavenderRamp[7]);
  for (int ky = 0; ky < 3; ++ky) {
    // Each row of keys is shifted 2 columns further right than the one above.
    for (int kx = 0; kx < 13; ++kx) c.FillRect(mx - 4 + kx * 8 + ky * 2, 96 + ky * 6, 6, 4, kLavenderRamp[13]);
  }
  int cx = mx + 112 + rng.Below(10);
  c.FillRect(cx, 60, 14, 28, Shade(RampOf(rng.Below(5)), 180));
  c.FillRect(cx + 2, 62, 3, 24, kWhite);
  // The rim is drawn last, over the upper edge of the glass and its highlight.
  c.FillEllipse(cx + 7, 60, 7, 2, kLavenderRamp[14]);
}

void Label(Canvas& c, int n) {
  char label[16];
  std::snprintf(label, sizeof label, "#%d", n);
  std::string_view s = label;
  int w = TextWidth(s) + 4;
  // The box leaves 2 columns free on each side of the text: "#12" is 24 wide, so w is 28 and the
  // box ends 2 columns before the picture's edge.
  c.FillRect(kW - w - 2, kH - 13, w, 11, kBlack);
  c.Text(kW - w, kH - 11, s, kWhite);
}

}  // namespace

std::vector<uint8_t> MakePhoto(int n) {
  Canvas c(kW, kH);
  // Seeded from n alone, so a photo does not depend on which ones were made before it. Within a
  // scene, adding or removing a random draw changes whatever is drawn after it.
  Rng rng(1000 + static_cast<uint32_t>(n));
  switch (n % 6) {
    case 0: Hall(c, rng); break;
    case 1: BigScreen(c, rng); break;
    case 2: Group(c, rng); break;
    case 3: Stage(c, rng); break;
    case 4: Night(c, rng); break;
    default: Desk(c, rng); break;
  }
  // The label goes on last because the scenes paint over the whole picture.
  Label(c, n);
  // px is a member of a local, so without the move it would be copied.
  return std::move(c.px);
}

}  // namespace kobrix::data
