// The animations: short loops in colours 0..15 at half the window's width.
#include <string>

#include "assets/readers.h"
#include "tools/data/demo/draw.h"
#include "tools/data/demo/font.h"
#include "tools/data/demo/records.h"

namespace kobrix::data {
namespace {

constexpr int kW = kFrameWidth;
constexpr int kH = kFrameHeight;

uint8_t Clamp15(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 15 ? 15 : v); }

// Adds three sine waves of -1024..1024 each, so v + 3072 lies in 0..6144 and the scaling gives
// 0..15 (6144 * 16 / 6145 is 15). The phase makes one full turn over the frames, so the last frame
// leads back into the first.
void Plasma(Canvas& c, int n, int t, int frames) {
  int ph = t * 256 / frames;
  int a = 3 + n % 4, b = 2 + n % 3;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int v = Sin256(x * a + ph) + Sin256(y * b - ph) + Sin256((x + y) * 2 + ph * 2);
      c.px[static_cast<size_t>(y) * kW + x] = Clamp15((v + 3072) * 16 / 6145);
    }
  }
}

void Balls(Canvas& c, int n, int t, int frames) {
  // Over the loop scroll grows by 64, which moves cx by 8 and cy by 16 checks; the sum stays even,
  // so the floor pattern closes.
  int scroll = t * 64 / frames;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      bool floor = y > 80;
      int v;
      if (floor) {
        int depth = y - 80;
        // The 1000 keeps the dividend positive: division rounds toward zero and would otherwise
        // make one check twice as wide around 0.
        int cx = ((x - kW / 2) * 40 / (depth + 4) + scroll + 1000) / 8;
        int cy = (800 / (depth + 2) + scroll) / 4;
        v = ((cx + cy) & 1) ? 3 + depth / 8 : 1;
      } else {
        v = 1 + y / 20;
      }
      c.px[static_cast<size_t>(y) * kW + x] = Clamp15(v);
    }
  }
  int balls = 2 + n % 3;
  for (int i = 0; i < balls; ++i) {
    int ph = t * 256 / frames + i * 256 / balls;
    int bx = kW / 2 + Sin256(ph) * 28 / 1024;
    // The mask keeps the angle in the positive half of the sine, so the ball bounces four times
    // per loop: ph 0 gives row 76, ph 32 gives row 26.
    int by = 76 - (Sin256((ph * 2) & 127) < 0 ? 0 : Sin256((ph * 2) & 127)) * 50 / 1024;
    int r = 9;
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r / 2; dx <= r / 2; ++dx) {
        // Columns are at half the window's width, so one column counts as two units and the ball
        // looks round.
        int ex = dx * 2;
        if (ex * ex + dy * dy > r * r) continue;
        // Shades from the upper left: the top of the ball gets 12, its centre 9, its bottom 6.
        int light = 15 - ((ex + r) + (dy + r)) * 6 / (2 * r);
        c.Set(bx + dx, by + dy, Clamp15(light));
      }
    }
  }
}

void Scroller(Canvas& c, int n, int t, int frames) {
  for (int y = 0; y < kH; ++y) c.FillRect(0, y, kW, 1, Clamp15(1 + (y % 40) / 14));
  const std::string text = "  FAXON '94  KOBRIXXEN  PARTY REPORT  ";
  // The text moves by its whole width, 38 characters or 304 columns, over the loop, so it closes
  // without a jump; n only shifts the starting letter.
  int shift = (t * 8 * static_cast<int>(text.size())) / frames + n * 8;
  for (int x = 0; x < kW; ++x) {
    int tx = x + shift;
    char ch = text[static_cast<size_t>(tx / 8) % text.size()];
    int col = tx % 8;
    int base = 52 + Sin256(tx * 2 + t * 8) * 16 / 1024;
    for (int r = 0; r < 8; ++r) {
      if (GlyphBit(ch, r, col)) c.FillRect(x, base + r * 2, 1, 2, Clamp15(15 - r));
    }
  }
}

void Tunnel(Canvas& c, int n, int t, int frames) {
  int ph = t * 32 / frames;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int dx = (x - kW / 2) * 2, dy = y - kH / 2;
      int d = ISqrt(dx * dx + dy * dy) + 1;
      // ph covers 32 steps, two periods of the 16-step ring pattern, so any whole multiple of it
      // closes as well.
      int ring = (1600 / d + ph * (1 + n % 3)) & 15;
      int depth = d / 4;
      // The ring value rises and falls between 0 and 7 and is scaled by the distance, which leaves
      // the far centre dark. At d = 40 the brightest ring gives 8 + 1.
      c.px[static_cast<size_t>(y) * kW + x] = Clamp15((ring < 8 ? ring : 15 - ring) * depth / 8 + depth / 6);
    }
  }
}

void Starfield(Canvas& c, int n, int t, int /*frames*/) {
  c.FillRect(0, 0, kW, kH, 0);
  // The seed depends on n alone, so each frame draws the same stars and t alone moves them. The
  // three draws per star must stay ahead of the continue, or later stars would change places.
  Rng rng(500 + static_cast<uint32_t>(n));
  for (int i = 0; i < 220; ++i) {
    int sx = rng.Range(-600, 600), sy = rng.Range(-600, 600);
    // z runs from 256 down to 1 and wraps back to 256.
    int z = 256 - ((rng.Below(256) + t * 6) & 255);
    if (z < 8) continue;
    int x = kW / 2 + sx * 8 / z / 2, y = kH / 2 + sy * 8 / z;
    c.Set(x, y, Clamp15(16 - z / 16));
    if (z < 96) {
      c.Set(x + 1, y, Clamp15(14 - z / 16));
      c.Set(x, y + 1, Clamp15(14 - z / 16));
    }
  }
}

void Bars(Canvas& c, int n, int t, int frames) {
  for (int y = 0; y < kH; ++y) c.FillRect(0, y, kW, 1, 1);
  for (int i = 0; i < 5; ++i) {
    int ph = t * 256 / frames + i * 24 + n * 10;
    int centre = kW / 2 + Sin256(ph) * 32 / 1024;
    for (int dx = -6; dx <= 6; ++dx) c.FillRect(centre + dx, 0, 1, kH, Clamp15(15 - (dx < 0 ? -dx : dx) * 2));
  }
  for (int i = 0; i < 3; ++i) {
    int centre = kH / 2 + Sin256(t * 512 / frames + i * 40) * 48 / 1024;
    for (int dy = -5; dy <= 5; ++dy) c.FillRect(0, centre + dy, kW, 1, Clamp15(13 - (dy < 0 ? -dy : dy) * 2));
  }
}

void Number(Canvas& c, int n) {
  std::string s = std::to_string(n);
  c.FillRect(1, 1, TextWidth(s) + 2, 10, 0);
  c.Text(2, 2, s, 15);
}

}  // namespace

int AnimationFrames(int n) {
  if (n < 1 || n > kAnimations) return 0;
  if (n == kAnimations) return kLastAnimationFrames;
  // An animation takes one count byte and, per frame, two length bytes and kFrameBytes. The
  // division rounds down, so the frames fit before the next table entry.
  return (kAnimationOffsetTable[n + 1] - kAnimationOffsetTable[n] - 1) / (kFrameBytes + 2);
}

std::vector<std::vector<uint8_t>> MakeAnimation(int n) {
  int frames = AnimationFrames(n);
  std::vector<std::vector<uint8_t>> out;
  out.reserve(static_cast<size_t>(frames));
  // One canvas serves all frames; that works because each scene repaints it completely.
  Canvas c(kW, kH);
  for (int t = 0; t < frames; ++t) {
    switch (n % 6) {
      case 0: Plasma(c, n, t, frames); break;
      case 1: Balls(c, n, t, frames); break;
      case 2: Scroller(c, n, t, frames); break;
      case 3: Tunnel(c, n, t, frames); break;
      case 4: Starfield(c, n, t, frames); break;
      default: Bars(c, n, t, frames); break;
    }
    Number(c, n);
    c.px[kFramePixels - 1] = 0;  // the reader supplies the last pixel as 0
    out.push_back(c.px);
  }
  return out;
}

// Puts two pixels in a byte, the first in the high half: 10 and 3 become 0xA3. stored must hold at
// least 2 * kFrameBytes pixels.
std::vector<uint8_t> PackFrame(const std::vector<uint8_t>& stored) {
  std::vector<uint8_t> out(kFrameBytes);
  for (int k = 0; k < kFrameBytes; ++k) {
    out[k] = static_cast<uint8_t>(((stored[2 * k] & 15) << 4) | (stored[2 * k + 1] & 15));
  }
  return out;
}

}  // namespace kobrix::data
