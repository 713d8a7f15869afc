// The PCX writer: exact record sizes by growing the coded picture, files that
// stand on their own, and refusal of pictures that do not fit.
#include "tools/data/common/pcx.h"

#include <gtest/gtest.h>

#include "tools/data/demo/draw.h"

namespace kobrix::data {
namespace {

enum class Kind { Scene, AllHigh, Literals };

IndexedPicture Make(Kind kind) {
  IndexedPicture p{kPcxWidth, kPcxHeight, {}, std::vector<uint8_t>(kPcxPixels)};
  for (int i = 0; i < 768; ++i) p.palette[i] = static_cast<uint8_t>(i * 7);
  Rng rng(7);
  for (int y = 0; y < kPcxHeight; ++y) {
    for (int x = 0; x < kPcxWidth; ++x) {
      uint8_t& v = p.pixels[static_cast<size_t>(y) * kPcxWidth + x];
      switch (kind) {
        case Kind::Scene:  // runs that end at row ends, values on both sides of 192, single pixels
          v = static_cast<uint8_t>(x < 600 ? (y * 3) & 255 : rng.Below(256));
          if (x % 97 == 5) v = 200;
          break;
        case Kind::AllHigh: v = 254; break;
        case Kind::Literals: v = static_cast<uint8_t>((x + y) & 1); break;
      }
    }
  }
  return p;
}

// Walks the coded pixels as a strict reader would: runs never cross a row,
// and empty runs only before the first pixel.
::testing::AssertionResult CodingIsClean(const std::vector<uint8_t>& file) {
  size_t at = kPcxHeaderBytes;
  const size_t end = file.size() - kPcxTrailerBytes;
  size_t p = 0;
  while (at < end) {
    size_t count = 1;
    if (file[at] >= 192) {
      count = file[at] & 63u;
      ++at;
      if (count == 0 && p != 0) return ::testing::AssertionFailure() << "empty run after the start, at byte " << at;
    }
    ++at;
    if (count > 0 && p / kPcxWidth != (p + count - 1) / kPcxWidth) {
      return ::testing::AssertionFailure() << "run across rows at pixel " << p;
    }
    p += count;
  }
  if (at != end || p != static_cast<size_t>(kPcxPixels)) {
    return ::testing::AssertionFailure() << "coding ends at byte " << at << " with " << p << " pixels";
  }
  return ::testing::AssertionSuccess();
}

TEST(PcxWriter, ReachesEveryExactSizeByGrowingTheCoding) {
  struct Case {
    Kind kind;
    size_t extra;  // bytes above the smallest coding
    bool fits;
  };
  const Case cases[] = {
      {Kind::Scene, 0, true},         {Kind::Scene, 1, true},        {Kind::Scene, 2, true},
      {Kind::Scene, 12345, true},     {Kind::Scene, 400001, true},   // beyond all splits: empty runs in front
      {Kind::AllHigh, 0, true},       {Kind::AllHigh, 2, true},      {Kind::AllHigh, 1, false},  // no odd step
      {Kind::Literals, 1, true},      {Kind::Literals, 307201, true},  // literals used up, then empty runs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << ", extra " << c.extra);
    const IndexedPicture picture = Make(c.kind);
    const size_t size = MinimalPcxCodingBytes(picture) + kPcxHeaderBytes + kPcxTrailerBytes + c.extra;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_EQ(EncodePcx(picture, size, file, error), c.fits) << error;
    if (!c.fits) {
      EXPECT_NE(error.find(std::to_string(size)), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(file.size(), size);
    EXPECT_TRUE(CodingIsClean(file));
    // The header a stand-alone reader looks at.
    EXPECT_EQ(file[0], 10);
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[2], 1);
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[8] | file[9] << 8, 639);
    EXPECT_EQ(file[10] | file[11] << 8, 479);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(file[66] | file[67] << 8, 640);
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};
    ASSERT_EQ(DecodePcx(file, pixels, palette), "");
    EXPECT_TRUE(pixels == picture.pixels);
    EXPECT_TRUE(palette == picture.palette);
  }
}

TEST(PcxWriter, RefusesAPictureLargerThanItsRecord) {
  const IndexedPicture picture = Make(Kind::Scene);
  const size_t least = MinimalPcxCodingBytes(picture) + kPcxHeaderBytes + kPcxTrailerBytes;
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_FALSE(EncodePcx(picture, least - 1, file, error));
  EXPECT_NE(error.find(std::to_string(least)), std::string::npos) << error;
  EXPECT_NE(error.find(std::to_string(least - 1)), std::string::npos) << error;
}

TEST(PcxReader, NamesWhatIsWrongWithARecord) {
  const IndexedPicture picture = Make(Kind::Scene);
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(EncodePcx(picture, MinimalPcxCodingBytes(picture) + kPcxHeaderBytes + kPcxTrailerBytes + 10, good, error));
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette{};

  std::vector<uint8_t> no_marker = good;
  no_marker[good.size() - kPcxTrailerBytes] = 0;
  EXPECT_NE(DecodePcx(no_marker, pixels, palette).find("marker"), std::string::npos);

  std::vector<uint8_t> short_coding = good;  // every code an empty run: the picture never completes
  std::fill(short_coding.begin() + kPcxHeaderBytes, short_coding.end() - kPcxTrailerBytes, 0xC0);
  EXPECT_NE(DecodePcx(short_coding, pixels, palette).find("runs into its palette"), std::string::npos);

  EXPECT_NE(DecodePcx(std::span(good).first(500), pixels, palette), "");

  // The check without the pixels says the same of every record.
  std::vector<uint8_t> odd_end = good;  // a run's count as the coding's last byte
  std::fill(odd_end.begin() + kPcxHeaderBytes, odd_end.end() - kPcxTrailerBytes - 1, 0xC0);
  odd_end[good.size() - kPcxTrailerBytes - 1] = 0xC5;
  for (const std::span<const uint8_t> record :
       {std::span<const uint8_t>(good), std::span<const uint8_t>(no_marker), std::span<const uint8_t>(short_coding),
        std::span<const uint8_t>(odd_end), std::span<const uint8_t>(good).first(500)}) {
    EXPECT_EQ(CheckPcxCoding(record, picture.width, picture.height),
              DecodePcx(record, pixels, palette, picture.width, picture.height));
  }
}

}  // namespace
}  // namespace kobrix::data
