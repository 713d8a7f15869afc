// kobrix-data extract, pack and info as a user runs them: the files written,
// compared with the data, with the show's own frames and with a browser's view.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "assets/readers.h"
#include "caption/caption.h"
#include "host/picture/png.h"
#include "show/program.h"
#include "show/report_palette.h"
#include "show/report_script.h"
#include "tests/testing.h"
#include "tools/data/common/file_io.h"
#include "tools/data/demo/data_set.h"
#include "tools/data/toolkit/layout.h"
#include "tools/data/common/png_io.h"
#include "tools/data/demo/records.h"
#include "tools/data/toolkit/show_view.h"

namespace kobrix::data {
namespace {

namespace fs = std::filesystem;
using kobrix::testing::ReadFile;
using kobrix::testing::TempDir;

struct CommandRun {
  int code = -1;
  std::string out;  // stdout and stderr
};

CommandRun Command(const std::string& command) {
  CommandRun r;
  std::FILE* p = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quote(const fs::path& p) {
  std::string q = "'";
  q += p.string();
  q += '\'';
  return q;
}
std::string Tool() { return Quote(KOBRIX_DATA_TOOL); }

ino_t Inode(const fs::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The demo set and its extraction, made once per test program and removed at
// its exit (each test case runs as a program of its own, 17 MB each time).
struct Demo {
  TempDir dir;
  fs::path data = dir / "data";
  fs::path out = dir / "extracted";
  CommandRun extract;
};
const Demo& TheDemo() {
  static const std::unique_ptr<Demo> demo = [] {
    auto d = std::make_unique<Demo>();
    std::string error;
    EXPECT_TRUE(MakeDataSet(d->data, error)) << error;
    d->extract = Command(Tool() + " extract " + Quote(d->data) + " " + Quote(d->out));
    return d;
  }();
  return *demo;
}

// A PNG as RGB, whatever kind it is.
std::vector<uint8_t> Rgb(const fs::path& file, int& width, int& height) {
  PngImage image;
  const std::string why = ReadPng(file, 0, 0, image);
  EXPECT_EQ(why, "") << file;
  width = image.width;
  height = image.height;
  std::vector<uint8_t> rgb;
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count && why.empty(); ++i) {
    const uint8_t* c = image.indexed ? &image.palette[3 * image.pixels[i]] : &image.pixels[4 * i];
    rgb.insert(rgb.end(), c, c + 3);
  }
  return rgb;
}

TEST(Toolkit, ExtractThenPackGivesTheDataSetBackByteForByte) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  EXPECT_EQ(demo.extract.out, "");  // no terminal: no progress line

  size_t pngs = 0, pcx = 0, mods = 0;
  for (const auto& e : fs::recursive_directory_iterator(demo.out)) {
    const std::string ext = e.path().extension().string();
    pngs += ext == ".png";
    pcx += ext == ".pcx";
    mods += ext == ".mod";
  }
  // 7 pictures, the background, 78 photos, 1326 frames, 37 animations, 11 pictures of 640x480.
  EXPECT_EQ(pngs, 7u + 1 + 78 + 1326 + 37 + 11);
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
  EXPECT_EQ(pack.out, "");
  for (int n = 1; n <= 9; ++n) {
    EXPECT_TRUE(ReadFile(packed / DataFileName(n)) == ReadFile(demo.data / DataFileName(n))) << DataFileName(n);
  }
  // The built-in script, written as report.txt, stays built in.
  EXPECT_FALSE(fs::exists(packed / kReportScriptFile));
}

// --- the show's own frames ---------------------------------------------------

struct TraceFrame {
  int64_t number;
  std::string mode, pixels, colours;
};

std::vector<TraceFrame> Frames(const fs::path& trace) {
  std::vector<TraceFrame> frames;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string time, event;
    TraceFrame t;
    if (f >> time >> event && event == "frame" && f >> t.number >> t.mode >> t.pixels >> t.colours) {
      frames.push_back(t);
    }
  }
  return frames;
}

// Runs of frames that look the same, [first, last], at least `min` long, in a mode.
std::vector<std::pair<int64_t, int64_t>> Stills(const std::vector<TraceFrame>& frames, const std::string& mode,
                                                int64_t min) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (size_t i = 0; i < frames.size();) {
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1].pixels == frames[i].pixels &&
           frames[j + 1].colours == frames[i].colours && frames[j + 1].mode == frames[i].mode)
      ++j;
    if (frames[i].mode == mode && frames[j].number - frames[i].number + 1 >= min) {
      out.push_back({frames[i].number, frames[j].number});
    }
    i = j + 1;
  }
  return out;
}

std::string Frame(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "frame-%06lld.png", static_cast<long long>(n));
  return buf;
}

// The pixels of a 320x200 screen that the caption box of a scene covers.
std::vector<bool> CaptionCover(const ReportScene& scene) {
  std::vector<bool> cover(64000);
  for (uint8_t fill : {0, 255}) {
    std::vector<uint8_t> screen(64000, fill);
    DrawSceneCaption(screen.data(), scene);
    for (size_t i = 0; i < screen.size(); ++i) cover[i] = cover[i] || screen[i] != fill;
  }
  return cover;
}

// Compares a w x h picture with the region of a screen dump at (x0, y0);
// returns the pixels compared (those not covered), -1 on the first difference.
int64_t CompareRegion(const std::vector<uint8_t>& picture, int w, int h, const std::vector<uint8_t>& dump, int dump_w,
                      int x0, int y0, const std::vector<bool>* cover) {
  int64_t compared = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y0 + y) * dump_w + x0 + x;
      if (cover && (*cover)[at]) continue;
      if (!std::equal(&picture[3 * (static_cast<size_t>(y) * w + x)],
                      &picture[3 * (static_cast<size_t>(y) * w + x)] + 3, &dump[3 * at])) {
        ADD_FAILURE() << "pixel " << x << "," << y << " differs";
        return -1;
      }
      ++compared;
    }
  }
  return compared;
}

TEST(Toolkit, ExtractedPicturesAreTheFramesTheShowShows) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  TempDir work;
  const std::string show = Quote(kobrix::testing::KobrixBinary()) + " --headless --data " + Quote(demo.data);
  // Speed class 2, VGA, mood 1: frame delay 5, the pace of the extracted animated PNGs.
  ASSERT_EQ(Command(show + " --keys 2,2,1 --trace " + Quote(work / "vga.txt")).code, 0);
  const std::vector<TraceFrame> vga = Frames(work / "vga.txt");
  // The opening picture holds for 120 retraces once faded in; every caption
  // waits about eight seconds.
  const auto opening = Stills(vga, "13h", 100);
  const auto captions = Stills(vga, "13h", 300);
  ASSERT_GE(opening.size(), 1u);
  ASSERT_GE(captions.size(), 3u);
  const int64_t scene2 = (captions[1].first + captions[1].second) / 2;
  const int64_t scene3 = captions[1].second + 1;  // the first frame of scene 3's first animation
  std::ostringstream list;
  list << opening[0].first << "," << scene2 << "," << scene3 << "," << scene3 + 5;
  ASSERT_EQ(Command(show + " --keys 2,2,1 --dump " + Quote(work / "vga") + " --dump-frames " + list.str()).code, 0);

  int w, h, dw, dh;
  std::vector<uint8_t> dump = Rgb(work / "vga" / Frame(opening[0].first), dw, dh);
  std::vector<uint8_t> picture = Rgb(demo.out / layout::PicturePath(0), w, h);
  ASSERT_EQ(dw, 320);
  EXPECT_EQ(CompareRegion(picture, w, h, dump, dw, 0, 0, nullptr), 64000);

  // Scene 2: photo 56, its caption box below the picture window.
  const ReportScene& s2 = BuiltInReport().scenes[1];
  dump = Rgb(work / "vga" / Frame(scene2), dw, dh);
  picture = Rgb(demo.out / layout::PhotoPath(s2.photo), w, h);
  const std::vector<bool> cover = CaptionCover(s2);
  EXPECT_GT(CompareRegion(picture, w, h, dump, dw, 80, 12, &cover), 161 * 100);

  // Scene 3 opens with animation 30: its frames 1 and 2, five retraces apart.
  const int first = BuiltInReport().scenes[2].animations[0];
  for (int f = 1; f <= 2; ++f) {
    dump = Rgb(work / "vga" / Frame(scene3 + 5 * (f - 1)), dw, dh);
    picture = Rgb(demo.out / layout::FramePath(first, f), w, h);
    EXPECT_EQ(CompareRegion(picture, w, h, dump, dw, 80, 12, nullptr), 162 * 121) << "frame " << f;
  }

  // The VESA path's opening picture, once faded in.
  ASSERT_EQ(Command(show + " --keys 2,1,1 --trace " + Quote(work / "vesa.txt")).code, 2);  // no key for the last text
  const auto vesa = Stills(Frames(work / "vesa.txt"), "101h", 60);
  ASSERT_GE(vesa.size(), 1u);
  ASSERT_EQ(
      Command(show + " --keys 2,1,1 --dump " + Quote(work / "vesa") + " --dump-frames " + std::to_string(vesa[0].first))
          .code,
      2);
  dump = Rgb(work / "vesa" / Frame(vesa[0].first), dw, dh);
  picture = Rgb(demo.out / layout::LargePath(0, ".png"), w, h);
  ASSERT_EQ(dw, 640);
  EXPECT_EQ(CompareRegion(picture, w, h, dump, dw, 0, 0, nullptr), 640 * 480);
}

// The chunks of a PNG file: type and data, CRCs checked.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Chunks(const std::vector<uint8_t>& png) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = (uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (at + 12 + length > png.size()) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[at + 4], length + 4));
    const size_t c = at + 8 + length;
    EXPECT_EQ(crc, (uint32_t{png[c]} << 24) | (png[c + 1] << 16) | (png[c + 2] << 8) | png[c + 3]);
    out.push_back({std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8),
                   std::vector<uint8_t>(png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(c))});
    at = c + 4;
  }
  return out;
}

TEST(Toolkit, AnimatedPngsHoldEveryFrameAtTheChosenPace) {
  TempDir out;
  const Demo& demo = TheDemo();
  // Speed class 3, mood 3: 15 retraces a frame, 15 * 7184 / 503500 s = 5388 / 25175.
  ASSERT_EQ(Command(Tool() + " extract --speed 3 --mood 3 " + Quote(demo.data) + " " + Quote(out.path())).code, 0);
  const int n = 29;  // four frames
  const auto chunks = Chunks(ReadFile(out / layout::AnimationPath(n)));
  std::map<std::string, int> count;
  for (const auto& [type, data] : chunks) {
    ++count[type];
    if (type == "acTL") {
      EXPECT_EQ(data[3], 4);
    }
    if (type == "fcTL") {
      EXPECT_EQ((data[20] << 8) | data[21], 5388);
      EXPECT_EQ((data[22] << 8) | data[23], 25175);
    }
  }
  EXPECT_EQ(count["acTL"], 1);
  EXPECT_EQ(count["fcTL"], 4);
  EXPECT_EQ(count["fdAT"], 3);
  EXPECT_EQ(chunks.back().first, "IEND");

  // Decoded by another program, the frames are the still frames.
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  const CommandRun decoded = Command("ffmpeg -v error -i " + Quote(out / layout::AnimationPath(n)) +
                                     " -f rawvideo -pix_fmt rgb24 " + Quote(out / "frames.rgb"));
  ASSERT_EQ(decoded.code, 0) << decoded.out;
  const std::vector<uint8_t> rgb = ReadFile(out / "frames.rgb");
  ASSERT_EQ(rgb.size(), 4u * 162 * 121 * 3);
  for (int f = 1; f <= 4; ++f) {
    int w, h;
    const std::vector<uint8_t> still = Rgb(out / layout::FramePath(n, f), w, h);
    EXPECT_TRUE(std::equal(still.begin(), still.end(), rgb.begin() + (f - 1) * 162 * 121 * 3)) << "frame " << f;
  }
}

// --- pack's errors and what it adapts ----------------------------------------

// A copy of the extracted layout without the animations' still frames
// (linked, not copied: pack only reads them).
void CopyLayout(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::create_hard_links);
}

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

// --- damaged data ------------------------------------------------------------

TEST(Toolkit, ExtractOfDamagedDataWritesWhatItCanAndNamesTheRest) {
  const Demo& demo = TheDemo();
  TempDir work;
  const fs::path data = work / "data";
  fs::copy(demo.data, data);
  fs::resize_file(data / DataFileName(1), 10 * kPhotoRecordBytes + 500);
  fs::resize_file(data / DataFileName(2), kAnimationOffsetTable[20] + 1 + 3 * 4902 + 100);  // in frame 4
  fs::resize_file(data / DataFileName(3), kRleRecords[9].offset + 10);
  fs::remove(data / DataFileName(8));
  // Into the extraction of the whole set, with a file of the user's own.
  const fs::path out = work / "out" / "x";
  fs::create_directories(work / "out");
  fs::copy(demo.out, out, fs::copy_options::recursive);
  kobrix::testing::WriteFile(out / "photos" / "my-notes.txt", {'h', 'i'});
  // A link where a photo goes is replaced, never written through.
  kobrix::testing::WriteFile(work / "victim", {'k', 'e', 'e', 'p'});
  fs::remove(out / layout::PhotoPath(0));
  fs::create_symlink(work / "victim", out / layout::PhotoPath(0));
  const CommandRun extract = Command(Tool() + " extract " + Quote(data) + " " + Quote(out));
  EXPECT_EQ(extract.code, 1);
  for (const char* said : {"photos/photo-10.png to photos/photo-77.png: KOBRIX01.RVX ends at byte 195310, inside "
                           "photo 10",
                           "animations/animation-20.png: animation 20: the file ends in frame 4",
                           "animations/animation-21.png: animation 21: the file ends before its count byte",
                           "640x480/overlay-9.pcx", "640x480/closing.pcx", "KOBRIX08.RVX: missing"}) {
    EXPECT_NE(extract.out.find(said), std::string::npos) << said << " in:\n" << extract.out;
  }
  for (const std::string& written :
       std::vector<std::string>{layout::PhotoPath(9), layout::FramePath(20, 3), layout::AnimationPath(20),
                                layout::AnimationPath(19), layout::LargePath(8, ".png"), "index.html"}) {
    EXPECT_TRUE(fs::exists(out / written)) << written;
  }
  // What the damaged set does not give is not left over from before either.
  for (const std::string& absent : std::vector<std::string>{
           layout::PhotoPath(10), layout::PhotoPath(77), layout::FramePath(20, 4), layout::AnimationPath(21),
           layout::FramePath(21, 1), layout::LargePath(9, ".png"), layout::ModulePath(layout::kModules[3])}) {
    EXPECT_FALSE(fs::exists(out / absent)) << absent;
  }
  EXPECT_TRUE(fs::exists(out / "photos" / "my-notes.txt"));
  EXPECT_TRUE(ReadFile(work / "victim") == std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::is_symlink(out / layout::PhotoPath(0)));
  // Nothing beside OUT.
  size_t beside = 0;
  for (const auto& e : fs::directory_iterator(work / "out")) beside += e.path() != out;
  EXPECT_EQ(beside, 0u);

  const CommandRun info = Command(Tool() + " info " + Quote(data));
  EXPECT_EQ(info.code, 1);
  EXPECT_NE(info.out.find("KOBRIX08.RVX  missing"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("The show cannot play this set"), std::string::npos) << info.out;
  const CommandRun good = Command(Tool() + " info " + Quote(demo.data));
  EXPECT_EQ(good.code, 0);
  EXPECT_NE(good.out.find("\"kobrix - credits\", 8 channels"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("The show can play this set."), std::string::npos) << good.out;
}

// A data file of 8 GB (sparse, it takes no disk) and a module just over the
// show's bound, through every command under a bound on the address space:
// each names the file, none allocates for it, none dies.
TEST(Toolkit, FilesOverTheBoundAreNamedByEveryCommandInBoundedMemory) {
  const Demo& demo = TheDemo();
  TempDir work;
  const fs::path data = work / "data", layout_dir = work / "layout";
  fs::copy(demo.data, data);
  CopyLayout(demo.out, layout_dir);
  fs::resize_file(data / DataFileName(2), uintmax_t{8} << 30);
  fs::resize_file(data / DataFileName(5), kLargestModule + 1);
  fs::resize_file(layout_dir / layout::LargePath(0, ".pcx"), uintmax_t{8} << 30);
#if defined(__SANITIZE_ADDRESS__)
  const std::string bound;  // the sanitizer's shadow memory needs the whole address space
#else
  const std::string bound = "ulimit -v 1000000; ";  // 1 GB
#endif
  const std::string huge = "too large: 8589934592 bytes, at most 67108864";
  const struct {
    std::string command;
    std::vector<std::string> said;
  } cases[] = {
      {"check " + Quote(data),
       {"KOBRIX02.RVX: cannot be read: " + huge, "module: too large: 67108865 bytes, the show loads at most 67108864"}},
      {"info " + Quote(data), {"KOBRIX02.RVX  cannot be read: " + huge}},
      {"extract " + Quote(data) + " " + Quote(work / "out"), {"KOBRIX02.RVX: cannot be read: " + huge}},
      {"pack " + Quote(layout_dir) + " " + Quote(work / "packed"),
       {layout::LargePath(0, ".pcx") + ": cannot be read: " + huge}},
  };
  for (const auto& c : cases) {
    const CommandRun r = Command(bound + Tool() + " " + c.command);
    EXPECT_EQ(r.code, 1) << c.command << ":\n" << r.out;
    for (const std::string& said : c.said) EXPECT_NE(r.out.find(said), std::string::npos) << said << " in:\n" << r.out;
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

// --- the index page in a browser ---------------------------------------------

TEST(Toolkit, IndexPageShowsEveryPictureInABrowser) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "no chromium";
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  TempDir work;
  const std::string browser = std::string("chromium --headless --disable-gpu --disable-quic --no-first-run ") +
                              "--disable-background-networking --disable-component-update --disable-sync " +
                              (geteuid() == 0 ? "--no-sandbox " : "") + "--user-data-dir=" + Quote(work / "profile") +
                              " --enable-logging=stderr --v=0 --window-size=1280,2400 " +
                              "--screenshot=" + Quote(work / "shot.png") + " " +
                              Quote("file://" + (demo.out / "index.html").string());
  const CommandRun run = Command("timeout 120 " + browser);
  ASSERT_EQ(run.code, 0) << run.out;
  // The page's own count of the pictures that loaded: every one of them.
  size_t pictures = 7 + 1 + 78 + 37 + 11 + 9;  // overlays sit on the closing picture
  // and each scene shows its animations and photo again
  for (const ReportScene& s : BuiltInReport().scenes) pictures += s.animation_count + 1u;
  EXPECT_NE(run.out.find("index: " + std::to_string(pictures) + " pictures loaded, 0 failed"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("failed to load"), std::string::npos);
  int w, h;
  const std::vector<uint8_t> shot = Rgb(work / "shot.png", w, h);
  ASSERT_GT(w, 0);
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 2 < shot.size(); i += 3) colours.insert((shot[i] << 16) | (shot[i + 1] << 8) | shot[i + 2]);
  EXPECT_GT(colours.size(), 100u);  // pictures, not a blank page
}

// The page is long: a table of contents, and for each photo and animation the
// scenes that show it, each link landing on an element of the page.
TEST(Toolkit, IndexPageLinksItsSectionsAndTheScenesOfEachPicture) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  std::ifstream page(demo.out / "index.html");
  const std::string html{std::istreambuf_iterator<char>(page), {}};
  for (const char* section : {"pictures-320", "background", "scenes", "photos", "animations", "pictures-640", "music"}) {
    EXPECT_NE(html.find("<li><a href=\"#" + std::string(section) + "\">"), std::string::npos) << section;
  }
  std::set<std::string> ids, targets;
  for (size_t at = 0; (at = html.find(" id=\"", at)) != std::string::npos; at += 5) {
    ids.insert(html.substr(at + 5, html.find('"', at + 5) - at - 5));
  }
  for (size_t at = 0; (at = html.find("href=\"#", at)) != std::string::npos; at += 7) {
    targets.insert(html.substr(at + 7, html.find('"', at + 7) - at - 7));
  }
  for (const std::string& t : targets) EXPECT_TRUE(ids.contains(t)) << "#" << t << " leads nowhere";
  // Scene 1's photo says it is shown there, and so do its animations.
  const ReportScene& first = BuiltInReport().scenes[0];
  const std::string photo = "alt=\"photo " + std::to_string(first.photo) + "\"><figcaption>";
  const size_t at = html.find(photo, html.find("id=\"photos\""));
  ASSERT_NE(at, std::string::npos);
  const std::string caption = html.substr(at, html.find("</figcaption>", at) - at);
  EXPECT_NE(caption.find("<a href=\"#scene-1\">1</a>"), std::string::npos) << caption;
  for (int k = 0; k < first.animation_count; ++k) {
    const std::string anim = "animation " + std::to_string(first.animations[static_cast<size_t>(k)]) + ": ";
    const size_t a = html.find("<figcaption>" + anim, html.find("id=\"animations\""));
    ASSERT_NE(a, std::string::npos) << anim;
    EXPECT_NE(html.substr(a, html.find("</figcaption>", a) - a).find("#scene-1\""), std::string::npos) << anim;
  }
}

// --- a report of one's own: REPORT.TXT ---------------------------------------

namespace own {

// The built-in script cut into its scenes: the text before the first header,
// then one block per scene, header to the next header.
std::vector<std::string> Blocks(std::string_view text) {
  std::vector<std::string> blocks;
  size_t at = 0;
  for (size_t next; (next = text.find("\n[", at)) != std::string_view::npos; at = next + 1) {
    blocks.emplace_back(text.substr(at, next + 1 - at));
  }
  blocks.emplace_back(text.substr(at));
  return blocks;
}
std::string Joined(const std::vector<std::string>& blocks) {
  std::string s;
  for (const std::string& b : blocks) s += b;
  return s;
}

// A data set of the demo's files (linked, not copied) and, if not empty, this REPORT.TXT.
fs::path SetWith(const TempDir& dir, const std::string& script) {
  const fs::path data = dir / "data";
  fs::create_directory(data);
  for (int n = 1; n <= 9; ++n) fs::create_hard_link(TheDemo().data / DataFileName(n), data / DataFileName(n));
  if (!script.empty()) std::ofstream(data / kReportScriptFile, std::ios::binary) << script;
  return data;
}

std::string Show(const fs::path& data) {
  return Quote(kobrix::testing::KobrixBinary()) + " --headless --keys 2,2,1 --data " + Quote(data);
}

// The caption stills of a run: the long runs of one picture in the report's colours.
std::vector<std::pair<int64_t, int64_t>> Captions(const std::vector<TraceFrame>& frames) {
  char palette[9];
  std::snprintf(palette, sizeof palette, "%08lx", crc32(0, kReportPalette.data(), 768));
  std::vector<std::pair<int64_t, int64_t>> captions;
  for (const auto& still : Stills(frames, "13h", 100)) {
    if (frames[static_cast<size_t>(still.first)].colours == palette) captions.push_back(still);
  }
  return captions;
}

std::vector<uint8_t> DumpedPixels(const fs::path& png) {
  PngImage image;
  EXPECT_EQ(ReadPng(png, 320, 200, image), "") << png;
  EXPECT_TRUE(image.indexed);
  return image.pixels;
}

}  // namespace own

TEST(OwnReport, EditedScriptsPlayWithTheirChangeInTheFrames) {
  const std::vector<std::string> blocks = own::Blocks(BuiltInReportText());
  ASSERT_EQ(blocks.size(), 38u);  // the comment, then 37 scenes
  std::vector<std::string> removed = blocks, swapped = blocks, forty = blocks;
  removed.erase(removed.begin() + 5);  // scene 5, a photo without animation
  std::swap(swapped[2], swapped[3]);   // scenes 2 and 3
  forty.insert(forty.end(), blocks.begin() + 1, blocks.begin() + 4);
  std::string changed(BuiltInReportText());
  const std::string line = "FRIDAY NOON. FIVE OF US, FOUR";
  changed.replace(changed.find(line), line.size(), "SATURDAY NOON, SIX OF US AND");
  struct Variant {
    const char* name;
    std::string script;  // "" for none
  };
  const std::vector<Variant> variants = {{"no script", ""},
                                         {"a caption changed", changed},
                                         {"scene 5 removed", own::Joined(removed)},
                                         {"scenes 2 and 3 swapped", own::Joined(swapped)},
                                         {"40 scenes", own::Joined(forty)}};
  const int delay = kobrix::MenuFrameDelay('2', '1');
  auto frames_of = [](int n) { return n < kAnimations ? AnimationFrames(n) : kLastAnimationFrames; };
  int64_t fixed = -1;  // the frames of the run outside the scenes: the same in every run
  std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> captions;
  std::map<std::string, fs::path> sets;
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    dirs.push_back(std::make_unique<TempDir>());
    const fs::path data = own::SetWith(*dirs.back(), v.script);
    sets[v.name] = data;
    ASSERT_EQ(Command(own::Show(data) + " --trace " + Quote(*dirs.back() / "t.txt")).code, 0);
    const std::vector<TraceFrame> frames = Frames(*dirs.back() / "t.txt");
    ScriptError error;
    const std::optional<ReportScript> script =
        ParseReportScript(v.script.empty() ? BuiltInReportText() : std::string_view(v.script), error);
    ASSERT_TRUE(script) << error.reason;
    const auto& shown = captions[v.name] = own::Captions(frames);
    ASSERT_EQ(shown.size(), script->scenes.size());
    // Between two captions the scene's animations play, FrameDelay retraces a frame.
    int64_t scenes = 0;
    for (size_t s = 0; s < shown.size(); ++s) {
      int animation = 0;
      for (int k = 0; k < script->scenes[s].animation_count; ++k)
        animation += frames_of(script->scenes[s].animations[k]);
      if (s > 0) {
        EXPECT_EQ(shown[s].first - shown[s - 1].second - 1, animation * delay) << "scene " << s + 1;
      }
      scenes += animation * delay + shown[s].second - shown[s].first + 1;
    }
    const int64_t outside = static_cast<int64_t>(frames.size()) - scenes;
    if (fixed < 0) fixed = outside;
    EXPECT_EQ(outside, fixed);
  }
  EXPECT_EQ(captions["a caption changed"].size(), 37u);
  EXPECT_EQ(captions["40 scenes"].size(), 40u);

  // The changed caption on screen: the built-in run's picture with the new box over it.
  auto dump = [&](const std::string& variant, int64_t frame) {
    const fs::path dir = sets[variant].parent_path() / "dump";
    EXPECT_EQ(
        Command(own::Show(sets[variant]) + " --dump " + Quote(dir) + " --dump-frames " + std::to_string(frame)).code,
        0);
    return own::DumpedPixels(dir / Frame(frame));
  };
  const int64_t first_caption = captions["no script"][0].first + 10;
  ASSERT_EQ(captions["a caption changed"][0].first + 10, first_caption);
  std::vector<uint8_t> expected = dump("no script", first_caption);
  ScriptError error;
  const std::optional<ReportScript> edited = ParseReportScript(changed, error);
  ASSERT_TRUE(edited);
  DrawSceneCaption(expected.data(), edited->scenes[0]);
  const std::vector<uint8_t> shown = dump("a caption changed", first_caption);
  EXPECT_TRUE(shown == expected);
  EXPECT_FALSE(shown == dump("no script", first_caption));
  // Swapped scenes: the second caption stands over scene 3's photo (where its box leaves it).
  const ReportScene& third = BuiltInReport().scenes[2];
  const std::vector<uint8_t> second = dump("scenes 2 and 3 swapped", captions["scenes 2 and 3 swapped"][1].first + 5);
  const std::vector<uint8_t> photo = MakePhoto(third.photo);
  const std::vector<bool> cover = CaptionCover(third);
  int64_t same = 0;
  for (int row = 0; row < kPhotoHeight; ++row) {
    for (int column = 0; column < kPhotoWidth; ++column) {
      const size_t at = static_cast<size_t>(12 + row) * 320 + 80 + column;
      if (cover[at]) continue;
      ASSERT_EQ(second[at], photo[static_cast<size_t>(row * kPhotoWidth + column)]) << column << "," << row;
      ++same;
    }
  }
  EXPECT_GT(same, kPhotoWidth * 100);
}

TEST(OwnReport, BadScriptsAreRefusedWithTheirLineByTheShowCheckAndPack) {
  const std::string_view builtin = BuiltInReportText();
  const size_t cut = builtin.find("[animation 29; photo") + 14;  // inside scene 2's header
  const int cut_line =
      static_cast<int>(std::count(builtin.begin(), builtin.begin() + static_cast<std::ptrdiff_t>(cut), '\n')) + 1;
  const std::string ok = "[photo 1; box 6 at 50, 120]\nHELLO\n";
  struct Case {
    const char* what;
    std::string script;
    int line;
    std::string reason;
    bool pack;  // also through pack
  };
  const std::vector<Case> cases = {
      {"box overflowed by one pixel", ok + "[photo 2; box 6 at 50, 120]\nOK\nV" + std::string(25, 'M') + "\n", 5,
       "the line reaches column 180, but box 6 at x 50 has its right frame at column 180: shorten it by 1 pixel(s)",
       true},
      {"photo not in the set", ok + "[photo 78; box 6 at 50, 120]\nA\n", 3,
       "there is no photo 78 in KOBRIX01.RVX: it holds photos 0 to 77", true},
      {"no such animation", "[animation 38; photo 1; box 6 at 50, 120]\nA\n", 1,
       "there is no animation 38: animations are 1 to 37", false},
      {"no such box", "[photo 1; box 44 at 50, 120]\nA\n", 1, "there is no box 44: boxes are 1 to 43", false},
      {"box off the screen", "[photo 1; box 6 at 190, 120]\nA\n", 1, "box 6 (25 by 1): x is at most 189, not 190",
       false},
      {"too many lines", "[photo 1; box 6 at 50, 120]\nA\nB\nC\n", 1,
       "box 6 holds 1 to 2 lines of text, the caption has 3", false},
      {"a character without a glyph", ok + "[photo 1; box 6 at 50, 120]\nA_B\n", 4,
       "no glyph for '_': captions use A to Z, 0 to 9, space and .,!?'-:&", false},
      {"truncated", std::string(builtin.substr(0, cut)), cut_line,
       "a scene header ends with ']', like [animations 1 2; photo 3; box 4 at 50, 120]", true},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7) +
           std::string(64, '\0'),
       1, "byte 0x7F is a control character: a script is plain text", false},
      {"huge", std::string(static_cast<size_t>(kMaxScriptBytes) + 1, '#'), 0,
       "over 1048576 bytes, the most a script may have", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path data = own::SetWith(dir, c.script);
    // As the show and the toolkit name the line: "FILE:N: reason", "line N: reason".
    const std::string number = std::to_string(c.line);
    const std::string where = c.line > 0 ? std::string(":").append(number) : "";
    const std::string in_line = c.line > 0 ? std::string("line ").append(number).append(": ") : "";
    // The show: one line, exit 2, before anything is written.
    const CommandRun show = Command(own::Show(data) + " --trace " + Quote(dir / "t.txt"));
    EXPECT_EQ(show.code, 2);
    EXPECT_EQ(show.out, "kobrix: " + (data / kReportScriptFile).string() + where + ": " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(dir / "t.txt"));
    // check: the script's line with the data files' lines.
    const CommandRun check = Command(Tool() + " check " + Quote(data));
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.out.find("KOBRIX09.RVX: OK\nREPORT.TXT: " + in_line + c.reason + "\n"), std::string::npos)
        << check.out;
    if (!c.pack) continue;
    // pack: report.txt of an extracted set, checked against the files it packs.
    const fs::path src = dir / "src";
    fs::copy(TheDemo().out, src, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    fs::remove(src / layout::kReportPath);
    std::ofstream(src / layout::kReportPath, std::ios::binary) << c.script;
    const CommandRun pack = Command(Tool() + " pack " + Quote(src) + " " + Quote(dir / "out"));
    EXPECT_EQ(pack.code, 1);
    EXPECT_EQ(pack.out, "kobrix-data: report.txt: " + in_line + c.reason + "\nkobrix-data: nothing written\n");
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

TEST(OwnReport, ExtractPackAndMakeCarryTheScript) {
  const Demo& demo = TheDemo();
  ASSERT_EQ(demo.extract.code, 0) << demo.extract.out;
  EXPECT_EQ(ReadFile(demo.out / layout::kReportPath), ReadFile(kobrix::testing::SourceDir() / "show" / "report.txt"));
  std::vector<std::string> blocks = own::Blocks(BuiltInReportText());
  blocks.erase(blocks.begin() + 5);
  const std::string edited = own::Joined(blocks);

  // pack writes REPORT.TXT for an edited report.txt, and extract gives it back.
  TempDir work;
  const fs::path src = work / "src";
  fs::copy(demo.out, src, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  fs::remove(src / layout::kReportPath);
  std::ofstream(src / layout::kReportPath, std::ios::binary) << edited;
  const fs::path set = work / "set";
  ASSERT_EQ(Command(Tool() + " pack " + Quote(src) + " " + Quote(set)).code, 0);
  const std::vector<uint8_t> edited_bytes(edited.begin(), edited.end());
  EXPECT_EQ(ReadFile(set / kReportScriptFile), edited_bytes);
  const CommandRun check = Command(Tool() + " check " + Quote(set));
  EXPECT_EQ(check.code, 0);
  EXPECT_NE(check.out.find("REPORT.TXT: OK"), std::string::npos) << check.out;
  const CommandRun info = Command(Tool() + " info " + Quote(set));
  EXPECT_NE(info.out.find("the report's script: 36 scenes"), std::string::npos) << info.out;
  const fs::path again = work / "again";
  ASSERT_EQ(Command(Tool() + " extract " + Quote(set) + " " + Quote(again)).code, 0);
  EXPECT_EQ(ReadFile(again / layout::kReportPath), edited_bytes);
  std::ifstream page(again / "index.html");
  const std::string html{std::istreambuf_iterator<char>(page), {}};
  size_t scenes = 0;
  for (size_t at = 0; (at = html.find("<div class=\"scene\" ", at)) != std::string::npos; ++at) ++scenes;
  EXPECT_EQ(scenes, 36u);
  EXPECT_NE(html.find("the set's own REPORT.TXT: 36 scenes"), std::string::npos);

  // The built-in script packed over that set takes its REPORT.TXT away.
  ASSERT_EQ(Command(Tool() + " pack " + Quote(demo.out) + " " + Quote(set)).code, 0);
  EXPECT_FALSE(fs::exists(set / kReportScriptFile));

  // make --report: checked against the demo set's files first.
  const fs::path script = work / "party.txt";
  std::ofstream(script, std::ios::binary) << edited;
  const fs::path made = work / "made";
  ASSERT_EQ(Command(Tool() + " make --report " + Quote(script) + " " + Quote(made)).code, 0);
  EXPECT_EQ(ReadFile(made / kReportScriptFile), edited_bytes);
  std::ofstream(script, std::ios::binary) << "[photo 78; box 6 at 50, 120]\nA\n";
  const CommandRun bad = Command(Tool() + " make --report " + Quote(script) + " " + Quote(work / "bad"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out,
            "kobrix-data: " + script.string() + ":1: there is no photo 78 in KOBRIX01.RVX: it holds photos 0 to 77\n");
  EXPECT_FALSE(fs::exists(work / "bad"));
  // Made again without a script, the set plays the built-in one.
  ASSERT_EQ(Command(Tool() + " make --force " + Quote(made)).code, 0);
  EXPECT_FALSE(fs::exists(made / kReportScriptFile));
}

}  // namespace
}  // namespace kobrix::data
