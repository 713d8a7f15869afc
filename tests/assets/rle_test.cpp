// The 640x480 run-length readers on small archives written by the tests.
#include <gtest/gtest.h>

#include <fstream>

#include "assets/readers.h"
#include "display/fades.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::Rig;
using testing::TempDir;
using testing::WriteFile;

// A record: 128 header bytes, the coded pixels, the marker 12 and the palette.
// `size` pads the coded stretch (with single pixels of colour 0) to a length.
std::vector<uint8_t> Record(const std::vector<uint8_t>& coded, const Palette& palette, size_t size = 0) {
  std::vector<uint8_t> v(128 + coded.size(), 0xC1);  // a header read as pixels would show
  std::copy(coded.begin(), coded.end(), v.begin() + 128);
  if (size > v.size() + 769) v.resize(size - 769, 0);
  v.push_back(12);
  v.insert(v.end(), palette.begin(), palette.end());
  return v;
}

Palette Ramp(uint8_t start) {
  Palette p;
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(start + i);
  return p;
}

// Runs of 63 of one colour covering at least n positions.
std::vector<uint8_t> Fill(size_t n, uint8_t value) {
  std::vector<uint8_t> v;
  for (size_t done = 0; done < n; done += 63) v.insert(v.end(), {255, value});
  return v;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Fixture {
  TempDir dir;
  Rig rig{{}, 0, dir.path()};
  Fixture() { rig.m.display.SetVesaMode(); }
  std::span<uint8_t> Memory() { return rig.m.display.VideoMemory(); }
  void Archive(const std::vector<uint8_t>& bytes) { WriteFile(dir / kRleArchive, bytes); }
};

TEST(RlePicture, RunCodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> coded;
    std::vector<uint8_t> expected;  // positions 0.. afterwards
  };
  const std::vector<uint8_t> run63(63, 5);
  const Case cases[] = {
      {"single pixels below 192", {0, 191, 7}, {0, 191, 7}},
      {"count 0 eats its value and writes nothing", {192, 9, 1, 2}, {1, 2}},
      {"255 writes 63 times", {255, 5, 3}, run63 + std::vector<uint8_t>{3}},
      {"a run of a run byte's value", {194, 200, 4}, {200, 200, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    fx.Archive(Record(c.coded + Fill(400000, 0), Ramp(0)));
    ShowRlePicture(fx.rig.m, 0, static_cast<int32_t>(128 + c.coded.size() + 6350 * 2 + 769));
    for (size_t p = 0; p < c.expected.size(); ++p) ASSERT_EQ(fx.Memory()[p], c.expected[p]) << p;
    EXPECT_EQ(fx.Memory()[c.expected.size()], 0);
  }
}

TEST(RlePicture, RunsCrossRowsAndWindowsAndTheLastEndsInWindow5) {
  Fixture fx;
  // 1040 runs of 63 end at 65520; the next run of 40 crosses into window 1.
  std::vector<uint8_t> coded = Fill(65520, 1) + std::vector<uint8_t>{232, 2};
  // Then runs of 63 up to the end of window 4, and one that crosses into window 5.
  const size_t to_window5 = 5 * 65536 - 65560;
  coded = coded + Fill(to_window5 - to_window5 % 63, 3) + std::vector<uint8_t>{255, 4, 255, 9};
  fx.Archive(Record(coded, Ramp(1)));
  ShowRlePicture(fx.rig.m, 0, static_cast<int32_t>(128 + coded.size() + 769));
  auto mem = fx.Memory();
  EXPECT_EQ(mem[639], 1);  // a run crosses the end of a row like any other address
  EXPECT_EQ(mem[640], 1);
  EXPECT_EQ(mem[65519], 1);
  for (size_t p = 65520; p < 65560; ++p) ASSERT_EQ(mem[p], 2) << p;
  EXPECT_EQ(mem[65560], 3);
  // The run that crosses 327680 is completed into window 5; the next never starts.
  const size_t last_run = 65560 + to_window5 - to_window5 % 63;
  ASSERT_LT(last_run, 327680u);
  ASSERT_GT(last_run + 63, 327680u);
  EXPECT_EQ(mem[last_run], 4);
  EXPECT_EQ(mem[327680], 4);
  EXPECT_EQ(mem[last_run + 62], 4);
  EXPECT_EQ(mem[last_run + 63], 0);
  EXPECT_EQ(fx.rig.m.display.window(), 5);
  EXPECT_EQ(fx.rig.m.files.pending(), 0);
}

TEST(RlePicture, ChunkRefillsAfter5120BytesAndAtEveryCall) {
  Fixture fx;
  std::vector<uint8_t> a(12000);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i % 191);
  std::vector<uint8_t> b(6000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(190 - i % 191);
  const auto ra = Record(a, Ramp(10));
  const auto rb = Record(b, Ramp(20));
  fx.Archive(ra + rb);
  ShowRlePicture(fx.rig.m, 0, static_cast<int32_t>(ra.size()));
  for (size_t p = 0; p < a.size(); ++p) ASSERT_EQ(fx.Memory()[p], a[p]) << p;
  EXPECT_EQ(fx.rig.m.fades.target, Ramp(10));
  // The second record starts with a fresh chunk, not the rest of the last one.
  ShowRlePicture(fx.rig.m, static_cast<int32_t>(ra.size()), static_cast<int32_t>(rb.size()));
  for (size_t p = 0; p < b.size(); ++p) ASSERT_EQ(fx.Memory()[p], b[p]) << p;
  EXPECT_EQ(fx.rig.m.fades.target, Ramp(20));
  EXPECT_EQ(fx.rig.m.files.pending(), 0);
}

TEST(RlePicture, PaletteIsReadAtSizeMinus768AndStays8Bit) {
  struct Case {
    int32_t offset, size;
  };
  for (const Case& c : {Case{0, 71521}, Case{229455, 73784}}) {
    SCOPED_TRACE(c.offset);
    Fixture fx;
    Palette pal = Ramp(100);
    pal[0] = 252;
    std::vector<uint8_t> file(static_cast<size_t>(c.offset), 0x77);
    file = file + Record({9, 8}, pal, static_cast<size_t>(c.size));
    ASSERT_EQ(file.size(), static_cast<size_t>(c.offset + c.size));
    fx.Archive(file);
    fx.rig.m.fades.target.fill(200);
    ShowRlePicture(fx.rig.m, c.offset, c.size);
    // The colour table got the old target, scaled, before the decoding.
    EXPECT_EQ(fx.rig.m.display.colours()[0], 50);
    EXPECT_EQ(fx.Memory()[0], 9);  // coded pixels begin past the header
    EXPECT_EQ(fx.Memory()[1], 8);
    EXPECT_EQ(fx.rig.m.fades.target, pal);
    ScaleTargetPalette(fx.rig.m.fades);
    EXPECT_EQ(fx.rig.m.fades.target[0], 63);
  }
}

TEST(RlePicture, OverlayKeepsTheScreenUnder254AndLeavesTheColours) {
  Fixture fx;
  const std::vector<uint8_t> coded = {232, 254, 5, 193, 254, 6};  // 40 kept, 5, one kept, 6
  fx.Archive(Record(coded, Ramp(30)));
  auto mem = fx.Memory();
  std::fill(mem.begin(), mem.end(), uint8_t{9});
  fx.rig.m.display.SetColour(3, 1, 2, 3);
  const Palette before = fx.rig.m.display.colours();
  OverlayRlePicture(fx.rig.m, 0, static_cast<int32_t>(128 + coded.size() + 769));
  for (size_t p = 0; p < 40; ++p) ASSERT_EQ(mem[p], 9) << p;
  EXPECT_EQ(mem[40], 5);
  EXPECT_EQ(mem[41], 9);
  EXPECT_EQ(mem[42], 6);
  EXPECT_EQ(fx.rig.m.display.colours(), before);
  EXPECT_EQ(fx.rig.m.fades.target, Ramp(30));
}

TEST(RlePicture, PastTheEndOfTheFileDecodingStillReachesWindow5) {
  // Nothing but count-0 runs: no byte of the file yields a pixel.
  std::vector<uint8_t> coded;
  for (int i = 0; i < 2560; ++i) coded.insert(coded.end(), {192, 7});
  for (bool overlay : {false, true}) {
    SCOPED_TRACE(overlay);
    Fixture fx;
    auto file = std::vector<uint8_t>(128, 0) + coded;
    fx.Archive(file);
    auto mem = fx.Memory();
    std::fill(mem.begin(), mem.end(), uint8_t{9});
    (overlay ? OverlayRlePicture : ShowRlePicture)(fx.rig.m, 0, static_cast<int32_t>(file.size()));
    EXPECT_EQ(fx.rig.m.display.window(), 5);
    EXPECT_EQ(mem[0], 0);
    EXPECT_EQ(mem[327679], 0);
    // The palette read lands inside the count-0 runs and is whole.
    EXPECT_EQ(fx.rig.m.fades.target[0], 192);
    EXPECT_EQ(fx.rig.m.files.pending(), 0);
  }
}

// Random codings (runs, literals that repeat, the keep value, files that end
// early) decoded as the show decodes them, pixel by pixel: windows 0 to 5,
// the decode ends at the code whose pixel wraps into window 5, and past the
// file's end every byte reads as a literal 0.
TEST(RlePicture, DecodesRandomCodingsAsPixelByPixel) {
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int t = 0; t < 24; ++t) {
    SCOPED_TRACE(t);
    std::vector<uint8_t> coded;
    const size_t codes = next() % 4 == 0 ? next() % 2000 : 100000 + next() % 250000;
    while (coded.size() < codes) {
      const uint32_t r = next() % 8;
      const uint8_t value = next() % 3 == 0 ? kOverlayKeep : static_cast<uint8_t>(next() % (r < 4 ? 192 : 256));
      if (r < 4) {
        coded.insert(coded.end(), 1 + next() % 40, value);  // a literal, again and again
      } else {
        coded.insert(coded.end(), {static_cast<uint8_t>(192 + next() % 64), value});
      }
    }
    const bool overlay = t % 2 == 1;
    Fixture fx;
    const std::vector<uint8_t> file = std::vector<uint8_t>(128, 0) + coded;
    fx.Archive(file);
    auto mem = fx.Memory();
    for (size_t p = 0; p < mem.size(); ++p) mem[p] = static_cast<uint8_t>(p * 7);
    std::vector<uint8_t> expected(mem.begin(), mem.end());
    const auto byte = [&](size_t i) { return i < coded.size() ? coded[i] : uint8_t{0}; };
    size_t at = 0, pixel = 0;
    while (pixel < 5 * 65536u) {
      uint8_t value = byte(at++);
      unsigned count = 1;
      if (value >= 192) {
        count = value & 63u;
        value = byte(at++);
      }
      for (unsigned k = 0; k < count; ++k, ++pixel) {
        if ((!overlay || value != kOverlayKeep) && pixel < expected.size()) expected[pixel] = value;
      }
    }
    (overlay ? OverlayRlePicture : ShowRlePicture)(fx.rig.m, 0, static_cast<int32_t>(file.size()));
    EXPECT_EQ(fx.rig.m.display.window(), pixel / 65536);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), mem.begin()));
  }
}

TEST(RlePicture, PendingErrorAfterTheOpenIsTakenAndReturnedAndNothingIsDrawn) {
  struct Case {
    const char* name;
    bool archive;
    bool short_palette_before;
    bool failed_photo_before;
    const char* file;  // named in the returned detail
  };
  const Case cases[] = {
      {"archive missing", false, false, false, "KOBRIX03.RVX"},
      {"short palette read of the record before", true, true, false, "KOBRIX03.RVX"},
      {"a reader's failure earlier in the run", true, false, true, "KOBRIX01.RVX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    const auto record = Record({1, 2, 3}, Ramp(0));
    if (c.archive) fx.Archive(record);
    const auto size = static_cast<int32_t>(record.size());
    if (c.short_palette_before) {
      EXPECT_FALSE(OverlayRlePicture(fx.rig.m, 0, size + 100));  // the palette runs past the end
      EXPECT_EQ(fx.rig.m.fades.target[767 - 100], 255);
      EXPECT_EQ(fx.rig.m.fades.target[767 - 99], 0);  // what did not arrive stays black
      EXPECT_EQ(fx.rig.m.files.pending(), kErrorReadPastEnd);
    }
    if (c.failed_photo_before) ShowPhoto(fx.rig.m, 0);
    auto mem = fx.Memory();
    std::fill(mem.begin(), mem.end(), uint8_t{9});
    const std::optional<std::string> failure = ShowRlePicture(fx.rig.m, 0, size);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find(c.file), std::string::npos) << *failure;
    EXPECT_EQ(fx.rig.m.files.pending(), 0);
    EXPECT_EQ(mem[0], 9);
    EXPECT_EQ(fx.rig.m.display.mode(), VideoMode::Vesa101h);
  }
}

}  // namespace
}  // namespace kobrix
