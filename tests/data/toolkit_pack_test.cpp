// kobrix-data pack as a user runs it: the data set back byte for byte from its
// extraction, edited pictures taken in, every wrong file named, and a full disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "assets/data_files.h"
#include "host/picture/png.h"
#include "show/report_palette.h"
#include "show/report_script.h"
#include "tests/data/toolkit_testing.h"
#include "tools/data/common/file_io.h"
#include "tools/data/common/png_io.h"
#include "tools/data/demo/records.h"
#include "tools/data/toolkit/layout.h"
#include "tools/data/toolkit/show_view.h"

namespace kobrix::data {
namespace {

using namespace toolkit_fixture;

ino_t Inode(const fs::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(Toolkit, ExtractThenPackGivesTheDataSetBackByteForByte) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  // No terminal: no progress line, only the closing one.
  EXPECT_EQ(demo.extract.out, "kobrix-data: 1515 files in " + demo.out.string() + "; open " +
                                  (demo.out / "index.html").string() + " to look at them\n");

  size_t pngs = 0, pcx = 0, mods = 0;
  for (const auto& e : fs::recursive_directory_iterator(demo.out)) {
    const std::string ext = e.path().extension().string();
    pngs += ext == ".png";
    pcx += ext == ".pcx";
    mods += ext == ".mod";
  }
  // 7 pictures, the background, 78 photos, 1326 frames, 37 animations, 11 pictures of 640x480, 37 scenes.
  EXPECT_EQ(pngs, 7u + 1 + 78 + 1326 + 37 + 11 + 37);
  EXPECT_EQ(pcx, 11u);
  EXPECT_EQ(mods, 4u);
  for (const layout::ModuleEntry& m : layout::kModules) {
    EXPECT_TRUE(ReadFile(demo.out / layout::ModulePath(m)) == ReadFile(demo.data / DataFileName(m.file))) << m.name;
  }
  std::ifstream manifest(demo.out / "manifest.json");
  std::stringstream text;
  text << manifest.rdbuf();
  EXPECT_NE(text.str().find("{\"file\": \"640x480/overlay-3.pcx\", \"source\": \"KOBRIX03.RVX\", \"offset\": 102297, "
                            "\"size\": 14335, \"kind\": \"PCX 640x480, the record's bytes\""),
            std::string::npos);

  TempDir packed;
  const CommandRun pack = Command(Tool() + " pack " + Quote(demo.out) + " " + Quote(packed.path()));
  ASSERT_EQ(pack.code, 0) << pack.out;
  EXPECT_EQ(pack.out, "kobrix-data: the data set is in " + packed.path().string() + ", playing the built-in script\n");
  for (int n = 1; n <= 9; ++n) {
    EXPECT_TRUE(ReadFile(packed / DataFileName(n)) == ReadFile(demo.data / DataFileName(n))) << DataFileName(n);
  }
  // The built-in script, written as report.txt, stays built in.
  EXPECT_FALSE(fs::exists(packed / kReportScriptFile));
}

// --- pack's errors and what it adapts ----------------------------------------

void WriteRgb(const fs::path& file, int w, int h, const std::function<std::array<uint8_t, 3>(int, int)>& colour) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto c = colour(x, y);
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  }
  fs::remove(file);  // a hard link: replace it, never write through it
  ASSERT_TRUE(WriteRgbPng(file, w, h, rgb));
}

TEST(Toolkit, PackNamesEveryWrongFileAndWritesNothing) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  TempDir src;
  const fs::path s = src / "layout";
  CopyLayout(demo.out, s);
  // Each damage and what the message must say of it.
  struct Case {
    std::string file;
    std::function<void()> damage;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"photos/photo-03.png",
       [&] { WriteRgb(s / "photos/photo-03.png", 160, 121, [](int, int) { return std::array<uint8_t, 3>{}; }); },
       {"is 160x121", "161x121"}},
      {"pictures/closing-2.png",
       [&] {
         WriteRgb(s / "pictures/closing-2.png", 320, 200, [](int x, int y) {
           const int v = (y * 320 + x) % 257;  // 257 colours
           return std::array<uint8_t, 3>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0};
         });
       },
       {"more than 256 colours", "reduce it"}},
      {"photos/photo-70.png to photos/photo-77.png",
       [&] {
         for (int n = 70; n <= 77; ++n) fs::remove(s / layout::PhotoPath(n));
       },
       {"missing", "photos 0 to 77"}},
      {"music/closing.mod", [&] { fs::remove(s / "music/closing.mod"); }, {"missing", "KOBRIX08.RVX"}},
      // Over the show's bound a module would not play: the report of mood 1 would be silent.
      {layout::ModulePath(layout::kModules[0]),
       [&] { fs::resize_file(s / layout::ModulePath(layout::kModules[0]), kLargestModule + 1); },
       {"the show cannot play it", "too large: 67108865 bytes, at most 67108864"}},
      {"animations/animation-05/frame-023.png", [&] { fs::remove(s / layout::FramePath(5, 23)); },
       {"missing", "exactly 23 frames", "frame-001.png to frame-023.png"}},
      // A gap is named, not counted as the end.
      {"animations/animation-03/frame-005.png", [&] { fs::remove(s / layout::FramePath(3, 5)); },
       {"missing", "exactly " + std::to_string(AnimationFrames(3)) + " frames"}},
      {"animations/animation-06/",
       [&] { fs::copy_file(s / layout::FramePath(6, 1), s / layout::FramePath(6, AnimationFrames(6) + 1)); },
       {"finds animation 7 right after", "remove " + fs::path(layout::FramePath(6, AnimationFrames(6) + 1)).filename().string()}},
      {"640x480/opening.pcx",
       [&] {
         auto pcx = ReadFile(s / "640x480/opening.pcx");
         pcx[66] = 642 & 255, pcx[67] = 642 >> 8;  // padded rows: the size is right, the layout is not
         kobrix::testing::WriteFile(s / "640x480/opening.pcx", pcx);
       },
       {"has 642 bytes per line, not 640"}},
      {"640x480/overlay-4.png",
       [&] {
         // An edited picture wins over the PCX beside it; this one is too
         // busy for its record.
         fs::remove(s / "640x480/overlay-4.pcx");
         WriteRgb(s / "640x480/overlay-4.png", 640, 480, [](int x, int y) {
           return std::array<uint8_t, 3>{static_cast<uint8_t>((x * 7 + y * 13) % 200), 0, 0};
         });
       },
       {"more than the record's 15947"}},
  };
  for (const Case& c : cases) c.damage();
  const fs::path out = src / "out";
  const CommandRun pack = Command(Tool() + " pack " + Quote(s) + " " + Quote(out));
  EXPECT_EQ(pack.code, 1);
  for (const Case& c : cases) {
    const size_t line = pack.out.find("kobrix-data: " + c.file);
    ASSERT_NE(line, std::string::npos) << c.file << " in:\n" << pack.out;
    const std::string text = pack.out.substr(line, pack.out.find('\n', line) - line);
    for (const std::string& said : c.said) EXPECT_NE(text.find(said), std::string::npos) << text;
  }
  EXPECT_NE(pack.out.find("nothing written"), std::string::npos);
  EXPECT_FALSE(fs::exists(out / DataFileName(1)));
}

TEST(Toolkit, PackTakesEditedPicturesAndMapsForeignColoursToTheReportPalette) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  TempDir src;
  const fs::path s = src / "layout";
  CopyLayout(demo.out, s);
  // The closing picture edited as an RGB picture (its PCX left stale), a
  // photo in colours near but not in the report palette.
  int w, h;
  std::vector<uint8_t> closing = Rgb(s / layout::LargePath(10, ".png"), w, h);
  for (int x = 0; x < 640; ++x) std::fill_n(&closing[3 * (240 * 640 + x)], 3, uint8_t{255});
  fs::remove(s / layout::LargePath(10, ".png"));
  ASSERT_TRUE(WriteRgbPng(s / layout::LargePath(10, ".png"), 640, 480, closing));
  const Rgb8Palette report = PaletteTo8(std::span<const uint8_t, 768>(kReportPalette.data(), 768));
  WriteRgb(s / layout::PhotoPath(7), 161, 121, [&](int x, int) {
    const uint8_t* c = &report[3 * (145 + x % 12)];
    return std::array<uint8_t, 3>{static_cast<uint8_t>(c[0] ^ 1), c[1], c[2]};
  });
  const fs::path out = src / "out";
  const CommandRun pack = Command(Tool() + " pack " + Quote(s) + " " + Quote(out));
  ASSERT_EQ(pack.code, 0) << pack.out;
  EXPECT_NE(pack.out.find("640x480/closing.png: differs from 640x480/closing.pcx; packed the PNG"), std::string::npos)
      << pack.out;
  EXPECT_NE(pack.out.find("photos/photo-07.png: 12 colour(s) not in the report palette"), std::string::npos)
      << pack.out;

  // What the show draws from the packed files.
  const std::vector<uint8_t> archive = ReadFile(out / DataFileName(3));
  const RleRecord rec = kRleRecords[10];
  const std::vector<uint8_t> pixels = DrawRleRecord(archive, static_cast<size_t>(rec.offset) + 128);
  const Rgb8Palette shown =
      ShownRlePalette(std::span<const uint8_t, 768>(archive.data() + rec.offset + rec.size - 768, 768));
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_TRUE(std::equal(&shown[3 * pixels[i]], &shown[3 * pixels[i]] + 3, &closing[3 * i])) << "pixel " << i;
  }
  const std::vector<uint8_t> photos = ReadFile(out / DataFileName(1));
  for (int x = 0; x < 161; ++x) EXPECT_EQ(photos[7 * kPhotoRecordBytes + 5 * 161 + x], 145 + x % 12) << x;
  // Everything else as it was.
  for (int n : {2, 4, 5, 6, 7, 8, 9}) {
    EXPECT_TRUE(ReadFile(out / DataFileName(n)) == ReadFile(demo.data / DataFileName(n))) << n;
  }
}

// Pack onto a disk that fills: all files are replaced or none. A small
// filesystem of its own where the machine lets the test mount one, and a
// file-size limit everywhere (KOBRIX01.RVX fits under it, KOBRIX02.RVX not).
TEST(Toolkit, PackOnAFullDiskReplacesEveryFileOrNone) {
  const Demo& demo = TheDemo();
  kobrix::testing::SmallDisk disk(12 << 20);
  TempDir work;
  // The limit's signal ignored by the shell, or not: the write fails either way.
  std::vector<std::pair<fs::path, std::string>> ways = {{work / "out", "trap '' XFSZ; ulimit -f 6000; "},
                                                        {work / "out-signalled", "ulimit -f 6000; "}};
  if (disk.mounted()) ways.emplace_back(disk / "out", "");
  for (const auto& [out, limit] : ways) {
    SCOPED_TRACE(out);
    ASSERT_EQ(Command(Tool() + " pack " + Quote(demo.out) + " " + Quote(out)).code, 0);
    std::map<std::string, ino_t> before;
    for (const auto& e : fs::directory_iterator(out)) before[e.path().filename().string()] = Inode(e.path());
    ASSERT_EQ(before.size(), 9u);
    const CommandRun pack = Command(limit + Tool() + " pack " + Quote(demo.out) + " " + Quote(out));
    EXPECT_EQ(pack.code, 1) << pack.out;
    EXPECT_NE(pack.out.find("KOBRIX02.RVX: cannot be written: "), std::string::npos) << pack.out;
    EXPECT_NE(pack.out.find("kobrix-data: nothing written: the files in " + out.string() + " are as they were\n"),
              std::string::npos)
        << pack.out;
    std::map<std::string, ino_t> after;
    for (const auto& e : fs::directory_iterator(out)) after[e.path().filename().string()] = Inode(e.path());
    EXPECT_EQ(after, before);  // the same nine files, none replaced, no part file left
  }
}

}  // namespace
}  // namespace kobrix::data
