// kobrix-data extract as a user runs it: the files written, compared with the
// show's own frames and with a browser's view of the index page, and what it
// writes of damaged data.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "assets/data_files.h"
#include "show/report_script.h"
#include "tests/data/toolkit_testing.h"
#include "tools/data/toolkit/layout.h"

namespace kobrix::data {
namespace {

using namespace toolkit_fixture;

// --- the show's own frames ---------------------------------------------------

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
  const CommandRun extract = Command(Tool() + " extract --force " + Quote(data) + " " + Quote(out));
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

// --- the music as kobrix plays it ------------------------------------------

// extract --wav: each module once through, sample for sample what a headless
// run's --audio holds from the moment the show starts that module.
TEST(Toolkit, WavFilesAreTheModulesAsKobrixPlaysThem) {
  const Demo& demo = TheDemo();
  TempDir work;
  const fs::path out = work / "out";
  const CommandRun extract = Command(Tool() + " extract --wav " + Quote(demo.data) + " " + Quote(out));
  ASSERT_EQ(extract.code, 0) << extract.out;
  const CommandRun audio = Command(Quote(kobrix::testing::KobrixBinary()) + " --headless --keys 2,2,1 --data " +
                                   Quote(demo.data) + " --audio " + Quote(work / "show.wav"));
  ASSERT_EQ(audio.code, 0) << audio.out;
  auto samples = [](const fs::path& wav) {
    const std::vector<uint8_t> bytes = ReadFile(wav);
    EXPECT_GT(bytes.size(), 44u) << wav;
    std::vector<int16_t> s(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<int16_t>(bytes[44 + 2 * k] | bytes[45 + 2 * k] << 8);
    return s;
  };
  const std::vector<int16_t> show = samples(work / "show.wav");
  const std::string index = [&] {
    const std::vector<uint8_t> b = ReadFile(out / "index.html");
    return std::string(b.begin(), b.end());
  }();
  for (const layout::ModuleEntry& m : layout::kModules) {
    SCOPED_TRACE(m.name);
    const std::vector<int16_t> wav = samples(out / layout::ModuleWavPath(m));
    // Once through: the demo's songs last 1:14 to 1:30 (rounded).
    EXPECT_GT(wav.size(), 2u * 44100 * 73);
    EXPECT_LT(wav.size(), 2u * 44100 * 91);
    EXPECT_NE(index.find("<audio controls preload=\"none\" src=\"" + layout::ModuleWavPath(m) + "\">"),
              std::string::npos);
  }
  // The report music of mood 1, the one 2,2,1 plays: from its first sound on,
  // the show's sound is the file's for the 20 s after.
  const std::vector<int16_t> mood = samples(out / layout::ModuleWavPath(layout::kModules[0]));
  const auto sounds = [](const std::vector<int16_t>& s) {
    return static_cast<size_t>(std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; }) - s.begin());
  };
  const size_t in_show = sounds(show) & ~size_t{1}, in_file = sounds(mood) & ~size_t{1};
  ASSERT_LT(in_file, 44100u);
  const size_t n = 2 * 44100 * 20;
  ASSERT_GT(show.size(), in_show + n);
  EXPECT_TRUE(std::equal(mood.begin() + static_cast<std::ptrdiff_t>(in_file),
                         mood.begin() + static_cast<std::ptrdiff_t>(in_file + n),
                         show.begin() + static_cast<std::ptrdiff_t>(in_show)));
  // Without --wav the page says how to have them.
  const std::vector<uint8_t> plain = ReadFile(demo.out / "index.html");
  EXPECT_NE(std::string(plain.begin(), plain.end()).find("extract with <code>--wav</code>"), std::string::npos);
  EXPECT_FALSE(fs::exists(demo.out / layout::ModuleWavPath(layout::kModules[0])));
}

TEST(Toolkit, AModuleWithoutEndHasNoFixedLength) {
  // A module the fuzzer found: eight channels and a song the library says
  // never ends (its length is infinity seconds), once written as -35791394:-8.
  std::vector<uint8_t> module(1186, 0);
  for (const auto& [at, byte] : std::vector<std::pair<size_t, uint8_t>>{
           {1061, 1}, {1080, '8'}, {1081, 'C'}, {1082, 'H'}, {1083, 'N'}, {1174, 46}, {1175, 108}, {1182, 190},
           {1183, 108}}) {
    module[at] = byte;
  }
  TempDir work;
  const fs::path data = work / "data";
  fs::copy(TheDemo().data, data);
  kobrix::testing::WriteFile(data / DataFileName(8), module);
  const CommandRun info = Command(Tool() + " info " + Quote(data));
  EXPECT_NE(info.out.find("8 channels, no fixed length"), std::string::npos) << info.out;
  const CommandRun extract = Command(Tool() + " extract " + Quote(data) + " " + Quote(work / "out"));
  const std::vector<uint8_t> bytes = ReadFile(work / "out" / "index.html");
  const std::string page(bytes.begin(), bytes.end());
  EXPECT_NE(page.find("8 channels, no fixed length,"), std::string::npos) << extract.out;
  EXPECT_EQ(page.find("channels, -"), std::string::npos);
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
  // and each scene shows itself as the show shows it, and its animations and photo again
  for (const ReportScene& s : BuiltInReport().scenes) pictures += 1u + s.animation_count + 1u;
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

}  // namespace
}  // namespace kobrix::data
