// The full-screen picture, photo and animation readers on small archives
// written by the tests.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "assets/readers.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::Rig;
using testing::TempDir;
using testing::WriteFile;

// A byte that depends on its file offset, so a read from a wrong offset shows.
uint8_t At(int64_t i) { return static_cast<uint8_t>(i * 131 + (i >> 9) * 7 + (i >> 17)); }

std::vector<uint8_t> Patterned(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = At(static_cast<int64_t>(i));
  return v;
}

// Writes `bytes` at `offset` of a file that is otherwise left sparse (zeros).
void Place(const std::filesystem::path& file, int64_t offset, const std::vector<uint8_t>& bytes) {
  if (!std::filesystem::exists(file)) WriteFile(file, {});
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint8_t Pixel(Rig& r, int row, int column) { return r.m.display.Screen()[row * kScreenWidth + column]; }

struct Fixture {
  TempDir dir;
  Rig rig{{}, 0, dir.path()};
  Fixture() {
    rig.m.display.AllocateOffscreenBuffer();
    rig.m.display.SetVideoMode(0x13);
    std::memset(rig.m.display.Screen(), 0xEE, kScreenBytes);
  }
};

TEST(FullScreenPicture, RecordOffsetsAreFormedIn32Bits) {
  Fixture fx;
  WriteFile(fx.dir / kPictureArchive, Patterned(7 * kPictureRecordBytes));
  for (int32_t n : {0, 1, 6}) {
    SCOPED_TRACE(n);
    LoadArchivePicture(fx.rig.m, n);
    const int64_t base = int64_t{n} * kPictureRecordBytes;
    for (int i = 0; i < 768; ++i) ASSERT_EQ(fx.rig.m.fades.target[i], At(base + i)) << i;
    const uint8_t* off = fx.rig.m.display.Offscreen();
    for (int i = 0; i < kScreenBytes; ++i) ASSERT_EQ(off[i], At(base + 768 + i)) << i;
  }
  EXPECT_EQ(fx.rig.m.files.pending(), 0);
  EXPECT_EQ(Pixel(fx.rig, 0, 0), 0xEE);  // the Screen is left alone
}

TEST(FullScreenPicture, BackgroundDropsItsPaletteAndOpensTheNamedFile) {
  Fixture fx;
  WriteFile(fx.dir / "OTHER.RVX", Patterned(kPictureRecordBytes));
  fx.rig.m.fades.target.fill(42);
  fx.rig.m.assets.background_file_name = "OTHER.RVX";
  LoadReportBackground(fx.rig.m);
  for (uint8_t b : fx.rig.m.fades.target) ASSERT_EQ(b, 42);
  const uint8_t* off = fx.rig.m.display.Offscreen();
  for (int y : {0, 199}) {
    for (int x : {0, 319}) EXPECT_EQ(off[320 * y + x], At(768 + 320 * y + x));
  }
  EXPECT_EQ(fx.rig.m.files.pending(), 0);
}

TEST(FullScreenPicture, FailuresKeepOldBytesAndStayPending) {
  Fixture fx;
  fx.rig.m.fades.target.fill(9);
  LoadArchivePicture(fx.rig.m, 0);  // no archive at all
  EXPECT_EQ(fx.rig.m.files.TakeIoResult(), kErrorFileNotOpen);
  EXPECT_EQ(fx.rig.m.fades.target[0], 9);

  // A record cut short inside its palette.
  WriteFile(fx.dir / kPictureArchive, Patterned(kPictureRecordBytes + 100));
  LoadArchivePicture(fx.rig.m, 1);
  EXPECT_EQ(fx.rig.m.files.TakeIoResult(), kErrorReadPastEnd);
  EXPECT_EQ(fx.rig.m.fades.target[99], At(kPictureRecordBytes + 99));
  EXPECT_EQ(fx.rig.m.fades.target[100], 9);

  // Nothing to copy into: the reader still reads and reports nothing.
  Rig bare({}, 0, fx.dir.path());
  LoadArchivePicture(bare.m, 0);
  EXPECT_EQ(bare.m.files.pending(), 0);
}

TEST(Photo, RecordOffsetsAndPlacement) {
  Fixture fx;
  WriteFile(fx.dir / kPhotoArchive, Patterned(78 * kPhotoRecordBytes));
  for (int32_t n : {0, 4, 77}) {
    SCOPED_TRACE(n);
    ShowPhoto(fx.rig.m, n);
    const int64_t base = int64_t{n} * kPhotoRecordBytes;
    for (int r = 0; r < 121; ++r) {
      for (int c = 0; c < 161; ++c) ASSERT_EQ(Pixel(fx.rig, 12 + r, 80 + c), At(base + 161 * r + c)) << r << "," << c;
    }
  }
  EXPECT_EQ(fx.rig.m.files.pending(), 0);
  // Column 241 of the window and everything around the photo keep their pixels.
  for (int r : {11, 12, 132, 133}) EXPECT_EQ(Pixel(fx.rig, r, 241), 0xEE);
  EXPECT_EQ(Pixel(fx.rig, 11, 80), 0xEE);
  EXPECT_EQ(Pixel(fx.rig, 133, 240), 0xEE);
  EXPECT_EQ(Pixel(fx.rig, 12, 79), 0xEE);
}

TEST(Photo, MissingRecordShowsWhatTheBufferHeld) {
  Fixture fx;
  WriteFile(fx.dir / kPhotoArchive, Patterned(kPhotoRecordBytes));
  ShowPhoto(fx.rig.m, 0);
  std::memset(fx.rig.m.display.Screen(), 0xEE, kScreenBytes);
  ShowPhoto(fx.rig.m, 1);  // beyond the end of the file
  EXPECT_EQ(fx.rig.m.files.TakeIoResult(), kErrorReadPastEnd);
  EXPECT_EQ(Pixel(fx.rig, 132, 240), At(kPhotoRecordBytes - 1));
}

// One frame record: the length coded as h * 255 + l, then the packed data.
std::vector<uint8_t> Frame(int length, uint8_t fill) {
  std::vector<uint8_t> v(2 + static_cast<size_t>(length), fill);
  v[0] = static_cast<uint8_t>(length / 255);
  v[1] = static_cast<uint8_t>(length % 255);
  return v;
}

std::vector<uint8_t> Animation(const std::vector<std::vector<uint8_t>>& frames, int count_byte = -1) {
  std::vector<uint8_t> v(1, static_cast<uint8_t>(count_byte >= 0 ? count_byte : static_cast<int>(frames.size()) - 1));
  for (const auto& f : frames) v.insert(v.end(), f.begin(), f.end());
  return v;
}

// Retraces waited by the animation: the clock starts at a retrace's end.
int64_t RetracesDuring(Rig& r, uint16_t n, uint8_t frame_delay) {
  r.m.display.WaitRetrace();
  const Ticks t0 = r.m.display.Now();
  PlayAnimation(r.m, n, frame_delay);
  return (r.m.display.Now() - t0) / r.m.display.period();
}

TEST(Animation, OffsetTableMatchesWholeAnimationsOf4900ByteFrames) {
  EXPECT_EQ(kAnimationOffsetTable[1], 0);
  EXPECT_EQ(kAnimationOffsetTable[37], 6402048);
  for (size_t n = 2; n < kAnimationOffsetTable.size(); ++n) {
    const int32_t size = kAnimationOffsetTable[n] - kAnimationOffsetTable[n - 1];
    EXPECT_EQ((size - 1) % 4902, 0) << n;
    EXPECT_GT(size, 1) << n;
  }
}

TEST(Animation, FramePlacementAndWidthDoubling) {
  Fixture fx;
  std::vector<uint8_t> frame = Frame(4900, 0);
  for (int k = 0; k < 4900; ++k) frame[2 + k] = At(k);
  // A 4900-byte frame is coded 19, 55.
  ASSERT_EQ(frame[0], 19);
  ASSERT_EQ(frame[1], 55);
  Place(fx.dir / kAnimationArchive, kAnimationOffsetTable[37], Animation({frame}));
  PlayAnimation(fx.rig.m, 37, 0);
  EXPECT_EQ(fx.rig.m.files.pending(), 0);

  auto entry = [](int m) { return m >= 9800 ? 0 : (m % 2 ? At(m / 2) & 15 : At(m / 2) >> 4); };
  for (int i = 0; i < 121; ++i) {
    for (int j = 0; j < 81; ++j) ASSERT_EQ(Pixel(fx.rig, 12 + i, 81 + 2 * j), entry(81 * i + j)) << i << "," << j;
  }
  EXPECT_EQ(Pixel(fx.rig, 12, 80), entry(0) / 2);
  EXPECT_EQ(Pixel(fx.rig, 12, 82), (entry(0) + entry(1)) / 2);
  // The running value crosses rows: column 80 blends in the row above's last pixel.
  EXPECT_EQ(Pixel(fx.rig, 13, 80), (entry(80) + entry(81)) / 2);
  EXPECT_EQ(Pixel(fx.rig, 132, 241), 0);
  EXPECT_EQ(Pixel(fx.rig, 132, 240), entry(9799) / 2);
  for (int r : {11, 133}) EXPECT_EQ(Pixel(fx.rig, r, 100), 0xEE);
  for (int c : {79, 242}) EXPECT_EQ(Pixel(fx.rig, 50, c), 0xEE);
}

TEST(Animation, FrameCountAndDelay) {
  struct Case {
    int frames;
    uint8_t delay;
    int64_t retraces;
  };
  for (const Case& c : {Case{1, 5, 5}, Case{3, 0, 0}, Case{256, 1, 256}}) {
    SCOPED_TRACE(c.frames);
    Fixture fx;
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < c.frames; ++k) frames.push_back(Frame(4900, static_cast<uint8_t>(k)));
    WriteFile(fx.dir / kAnimationArchive, Animation(frames));
    EXPECT_EQ(RetracesDuring(fx.rig, 1, c.delay), c.retraces);
    // The last frame is the one on screen.
    const uint8_t last = static_cast<uint8_t>(c.frames - 1);
    EXPECT_EQ(Pixel(fx.rig, 12, 81), last >> 4);
    EXPECT_EQ(Pixel(fx.rig, 12, 83), last & 15);
    EXPECT_EQ(fx.rig.m.files.pending(), 0);
  }
}

TEST(Animation, MissingOrTruncatedArchiveEndsAtOnce) {
  struct Case {
    const char* name;
    std::optional<std::vector<uint8_t>> file;  // none: no file at all
    int64_t retraces;
    uint8_t pixel;  // at row 12, column 81 afterwards
    uint16_t error;
  };
  std::vector<uint8_t> one_and_a_half = Animation({Frame(4900, 0x55), Frame(4900, 0x77)}, 2);
  one_and_a_half.erase(one_and_a_half.end() - 2000, one_and_a_half.end());
  const Case cases[] = {
      {"no file", std::nullopt, 0, 0xEE, kErrorFileNotOpen},
      {"empty file", std::vector<uint8_t>{}, 0, 0xEE, kErrorReadPastEnd},
      {"count only", std::vector<uint8_t>{255}, 0, 0xEE, kErrorReadPastEnd},
      {"cut inside a length", std::vector<uint8_t>{4, 19}, 0, 0xEE, kErrorReadPastEnd},
      {"cut inside the second frame", one_and_a_half, 2, 5, kErrorReadPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    if (c.file) WriteFile(fx.dir / kAnimationArchive, *c.file);
    EXPECT_EQ(RetracesDuring(fx.rig, 1, 2), c.retraces);
    EXPECT_EQ(Pixel(fx.rig, 12, 81), c.pixel);
    EXPECT_EQ(fx.rig.m.files.pending(), c.error);
  }
}

TEST(Animation, OverlongFrameIsSkippedPastWhole) {
  Fixture fx;
  // 47 * 255 + 15 = 12000 bytes: more than the frame buffer holds.
  std::vector<uint8_t> big = Frame(12000, 0x12);
  ASSERT_EQ(big[0], 47);
  std::fill(big.begin() + 2 + 10000, big.end(), 0xFF);  // bytes that must never be drawn
  WriteFile(fx.dir / kAnimationArchive, Animation({big, Frame(4900, 0x34)}));
  EXPECT_EQ(RetracesDuring(fx.rig, 1, 1), 2);
  EXPECT_EQ(Pixel(fx.rig, 12, 81), 3);
  EXPECT_EQ(Pixel(fx.rig, 132, 239), 4);
  EXPECT_EQ(fx.rig.m.files.pending(), 0);

  // The longest length there is, alone: drawn from the first 9801 values.
  std::vector<uint8_t> longest = Frame(255 * 255 + 255, 0x9A);
  longest[0] = longest[1] = 255;
  WriteFile(fx.dir / kAnimationArchive, Animation({longest}));
  PlayAnimation(fx.rig.m, 1, 1);
  EXPECT_EQ(Pixel(fx.rig, 132, 241), 9);  // entry 9800 is data here, not the appended zero
  EXPECT_EQ(fx.rig.m.files.pending(), 0);
}

TEST(Animation, ShortFrameDrawsItsOwnPixelsOverTheEarlierOnes) {
  Fixture fx;
  WriteFile(fx.dir / kAnimationArchive, Animation({Frame(4900, 0x33), Frame(100, 0x77), Frame(0, 0)}));
  PlayAnimation(fx.rig.m, 1, 0);
  // The last frame has no data: only the appended zero byte, entries 0 and 1.
  EXPECT_EQ(Pixel(fx.rig, 12, 81), 0);
  EXPECT_EQ(Pixel(fx.rig, 12, 83), 0);
  // Entries 2..199 are the 100-byte frame's, the rest the first frame's.
  EXPECT_EQ(Pixel(fx.rig, 12, 85), 7);
  EXPECT_EQ(Pixel(fx.rig, 14, 81 + 2 * (199 - 162)), 7);
  EXPECT_EQ(Pixel(fx.rig, 14, 81 + 2 * (200 - 162)), 0);  // the 100-byte frame's appended zero
  EXPECT_EQ(Pixel(fx.rig, 14, 81 + 2 * (202 - 162)), 3);
  EXPECT_EQ(Pixel(fx.rig, 132, 241), 0);
}

TEST(Animation, NumberOutsideTheTablePlaysNothing) {
  Fixture fx;
  WriteFile(fx.dir / kAnimationArchive, Animation({Frame(4900, 0x11)}));
  for (uint16_t n : {0, 38, 65535}) PlayAnimation(fx.rig.m, n, 1);
  EXPECT_EQ(Pixel(fx.rig, 12, 81), 0xEE);
}

}  // namespace
}  // namespace kobrix
