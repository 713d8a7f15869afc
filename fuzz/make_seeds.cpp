// Writes the fuzz targets' seed corpora from the demo data set (made here, in
// a fresh directory) and the show's own tables: OUT/<target>/<seed>.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/readers.h"
#include "caption/caption.h"
#include "fuzz/check_layout.h"
#include "fuzz/fuzz_context.h"
#include "host/picture/png.h"
#include "show/report_script.h"
#include "tools/data/common/pcx.h"
#include "tools/data/common/png_io.h"
#include "tools/data/demo/data_set.h"

namespace fs = std::filesystem;
using namespace kobrix;

namespace {

// An unopenable file gives an empty vector instead of an error, so a fixed record range asked of
// it is stopped by Seed's bounds check.
std::vector<uint8_t> Slurp(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Seed = a selector byte (or two), then the record's bytes.
void Seed(const fs::path& dir, const std::string& name, std::vector<uint8_t> head, const std::vector<uint8_t>& file,
          size_t from, size_t to) {
  // Both ends are file offsets with `to` exclusive, so to == file.size() is allowed. The test has
  // to come before the iterator arithmetic below, which is undefined past the end of the vector.
  if (to > file.size() || from > to) {
    std::fprintf(stderr, "make_seeds: %s: record %zu-%zu outside the file\n", name.c_str(), from, to);
    std::exit(1);
  }
  // head is Seed's own copy, so the record can be appended to it in place and one write puts out
  // the whole seed.
  head.insert(head.end(), file.begin() + static_cast<std::ptrdiff_t>(from),
              file.begin() + static_cast<std::ptrdiff_t>(to));
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // flush pushes the buffered bytes out so that a full disk shows here. A failed open or write
  // leaves the stream in a failed state, so this one test covers them too.
  if (!out.flush()) {
    std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_seeds OUT\n", stderr);
    return 2;
  }
  const fs::path out = argv[1];
  // Whatever OUT holds is deleted first, so seeds under names no longer made do not linger in the
  // corpus.
  fs::remove_all(out);
  // The data set lives in a temporary directory, which DataDir's destructor removes when main
  // returns.
  fuzz::DataDir demo;
  std::string error;
  if (!data::MakeDataSet(demo.path(), error)) {
    std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
    return 1;
  }
  const auto file = [&](const char* name) { return Slurp(demo.path() / name); };

  const auto pictures = file(kPictureArchive), background = file(kReportBackground);
  // The selector is the record number the pictures target takes from its first byte, and the
  // target puts the bytes back at that record's offset. Picture 2 is selector 2 and the bytes from
  // 2 to 3 times kPictureRecordBytes.
  for (int n = 0; n < 7; ++n) {
    Seed(out / "pictures", "picture-" + std::to_string(n), {static_cast<uint8_t>(n)}, pictures,
         size_t(n) * kPictureRecordBytes, size_t(n + 1) * kPictureRecordBytes);
  }
  // Selector 7 is the pictures target's branch for the report background, which is a whole file
  // and not a record of the archive.
  Seed(out / "pictures", "background", {7}, background, 0, background.size());

  const auto photos = file(kPhotoArchive);
  // The photos target takes its first byte modulo 78, so 0 and 77 are the first and last photo it
  // can ask for.
  for (int n : {0, 1, 20, 45, 77}) {
    Seed(out / "photos", "photo-" + std::to_string(n), {static_cast<uint8_t>(n)}, photos, size_t(n) * kPhotoRecordBytes,
         size_t(n + 1) * kPhotoRecordBytes);
  }

  // The short animations (up to ten frames) and the last one, whose end is the file's.
  const auto animations = file(kAnimationArchive);
  // The offset table is read from entry 1 while selectors count from 0, hence n - 1 in the seed's
  // head.
  for (uint16_t n = 1; n <= 37; ++n) {
    const size_t from = static_cast<size_t>(kAnimationOffsetTable[n]);
    // An animation ends where the next one starts. Number 37 has no successor here, so the file's
    // size closes it.
    const size_t to = n < 37 ? static_cast<size_t>(kAnimationOffsetTable[n + 1]) : animations.size();
    // The limit is one leading byte and ten frames of 4902 bytes, 49021 in all. The last animation
    // is exempt from it, whatever its length.
    if (n < 37 && to - from > 10 * 4902 + 1) continue;
    Seed(out / "animations", "animation-" + std::to_string(n), {static_cast<uint8_t>(n - 1)}, animations, from, to);
  }

  const auto rle = file(kRleArchive);
  for (size_t r = 0; r < kRleRecords.size(); ++r) {
    const size_t from = static_cast<size_t>(kRleRecords[r].offset);
    Seed(out / "rle", "record-" + std::to_string(r), {static_cast<uint8_t>(r)}, rle, from,
         from + static_cast<size_t>(kRleRecords[r].size));
  }

  // Each caption of the report over its codes.
  const std::vector<ReportScene>& scenes = BuiltInReport().scenes;
  for (size_t s = 0; s < scenes.size(); ++s) {
    const CaptionCall& c = scenes[s].caption;
    // The index of the last code: 12 codes give 11. A scene needs at least one code, since 0 - 1
    // would become 65535 in 16 bits.
    const auto last = static_cast<uint16_t>(scenes[s].codes.size() - 1);
    std::vector<uint8_t> head;
    // Five 16-bit values go before the codes, low byte first, ten bytes in all: 300 (0x012C)
    // becomes 2C 01.
    for (uint16_t v : {c.box, uint16_t{1}, last, c.x, c.y}) {
      head.push_back(static_cast<uint8_t>(v));
      head.push_back(static_cast<uint8_t>(v >> 8));
    }
    Seed(out / "caption", "scene-" + std::to_string(s + 1), head, scenes[s].codes, 0, scenes[s].codes.size());
  }

  // The built-in script, and one scene of it on its own.
  const std::string_view builtin = BuiltInReportText();
  const std::vector<uint8_t> script(builtin.begin(), builtin.end());
  Seed(out / "report", "built-in", {}, script, 0, script.size());
  // A scene starts at a '[' that opens a line. Adding 1 to first skips the newline before it, and
  // adding 1 to second keeps the newline that ends the scene. With only one such line, npos + 1
  // wraps to 0 and Seed stops because from > to.
  const size_t first = builtin.find("\n[");
  const size_t second = builtin.find("\n[", first + 1);
  Seed(out / "report", "scene-1", {}, script, first + 1, second + 1);

  // Command lines as the README and the tests give them, arguments split by zero bytes.
  const std::vector<std::vector<std::string>> commands = {
      {"--headless", "--data", "demo", "--keys", "2,2,1", "--trace", "t.txt"},
      {"--headless", "--keys=1,x@2.5,space,Enter,F12@3,Up,Esc,@", "--clock", "23:59:59.99"},
      {"--headless", "--dump", "d", "--dump-frames", "0,5-7,all", "--audio", "a.wav", "--interpolation", "sinc"},
      {"--window", "640x480", "--fullscreen", "--scale=nearest", "--no-vesa"},
      {"--data=d", "--head", "-h", "--version"},
  };
  for (size_t i = 0; i < commands.size(); ++i) {
    std::vector<uint8_t> bytes;
    for (size_t w = 0; w < commands[i].size(); ++w) {
      // The zero goes before each word but the first, so it separates and does not terminate:
      // "--data=d" and "-h" become "--data=d", 0, "-h". The options target takes the last word
      // from the end of the input.
      if (w) bytes.push_back(0);
      bytes.insert(bytes.end(), commands[i][w].begin(), commands[i][w].end());
    }
    Seed(out / "options", "command-" + std::to_string(i), {}, bytes, 0, bytes.size());
  }

  // The check: for each file its last record, so that the seed makes the whole file.
  for (int n = 1; n <= kDataFileCount; ++n) {
    const std::string name = DataFileName(n);
    const auto bytes = file(name.c_str());
    // Record numbers count from 0, so 36 is the last of 37. Files without a case of their own are
    // seeded with record 0.
    const uint8_t last = n == 1 ? 77 : n == 2 ? 36 : n == 3 ? 10 : n == 9 ? 6 : 0;
    const auto from = static_cast<size_t>(fuzz::CheckRecordOffset(n, last));
    // Two selector bytes here: the file, counted from 0, then the record within it.
    Seed(out / "check", name, {static_cast<uint8_t>(n - 1), last}, bytes, from, bytes.size());
  }
  // Extract: each file from its start, as far as its first records (two
  // photos, six frames of the first animation, two 640x480 pictures, one
  // picture).
  for (int n = 1; n <= kDataFileCount; ++n) {
    const auto bytes = file(DataFileName(n).c_str());
    // The prefix is cut at a record's or frame's end: an animation has one leading byte, then
    // kFrameBytes + 2 bytes a frame. The offset of RLE record 2 is where the first two end. Files
    // without a case go in whole.
    const size_t to = n == kPhotoFile       ? 2 * kPhotoRecordBytes
                      : n == kAnimationFile ? 1 + 6 * (kFrameBytes + 2)
                      : n == kRleFile       ? static_cast<size_t>(kRleRecords[2].offset)
                      : n == kPictureFile   ? kPictureRecordBytes
                                            : bytes.size();
    Seed(out / "extract", DataFileName(n), {static_cast<uint8_t>(n - 1)}, bytes, 0, to);
  }

  // Pack's readers: parts of the 640x480 records as small PCX files (the
  // target's size, up to 256x64), the pictures as PNG.
  for (size_t r = 0; r < kRleRecords.size(); ++r) {
    data::IndexedPicture whole{data::kPcxWidth, data::kPcxHeight, {}, {}};
    const std::span<const uint8_t> record(rle.data() + kRleRecords[r].offset, static_cast<size_t>(kRleRecords[r].size));
    // DecodePcx returns a message, empty on success, and fills the pixels and palette of `whole`.
    if (!data::DecodePcx(record, whole.pixels, whole.palette).empty()) {
      std::fputs("make_seeds: a record of the demo set does not decode\n", stderr);
      return 1;
    }
    // Each record gives another size: 40x8 for r = 0, 230x58 for r = 10. Up to r = 11 (249x63) the
    // part stays within the target's 256x64; a twelfth step would make it 268 wide.
    const int w = 40 + 19 * static_cast<int>(r), h = 8 + 5 * static_cast<int>(r);
    data::IndexedPicture part{w, h, whole.palette, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y) {
      // The part is cut from column 200, row 180 of the full picture, one row at a time because
      // the two pictures differ in width.
      const uint8_t* row = whole.pixels.data() + static_cast<size_t>(180 + y) * data::kPcxWidth + 200;
      std::copy(row, row + w, part.pixels.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    std::vector<uint8_t> pcx;
    std::string why;
    // The smallest size the part can be coded in, plus 3 * r bytes to spare. Record 0 fits exactly
    // and record 4 has 12 bytes over, so the seeds hold both tight and grown records.
    const size_t size = data::MinimalPcxCodingBytes(part) + data::kPcxHeaderBytes + data::kPcxTrailerBytes + 3 * r;
    if (!data::EncodePcx(part, size, pcx, why)) {
      std::fprintf(stderr, "make_seeds: a PCX seed: %s\n", why.c_str());
      return 1;
    }
    Seed(out / "pack_pcx", "part-of-record-" + std::to_string(r), {}, pcx, 0, pcx.size());
  }
  // These seeds are written by the PNG writers and not by Seed, so their directory has to be made
  // here.
  fs::create_directories(out / "pack_png");
  for (int n = 0; n < 2; ++n) {
    const uint8_t* record = pictures.data() + static_cast<size_t>(n) * kPictureRecordBytes;
    // A picture record is 768 palette bytes followed by 64000 pixels, which is 320 x 200.
    const data::Rgb8Palette palette = data::PaletteTo8(std::span<const uint8_t, 768>(record, 768));
    if (!data::WriteIndexedPng(out / "pack_png" / ("picture-" + std::to_string(n) + ".png"), 320, 200,
                               std::span(record + 768, 64000), palette)
             .empty()) {
      std::fputs("make_seeds: cannot write a PNG seed\n", stderr);
      return 1;
    }
  }
  // An RGB picture takes the PNG target down its branch for pictures that are not indexed. The
  // bytes step by 7 and wrap at 256: i = 37 gives 259, stored as 3.
  std::vector<uint8_t> rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  if (!WriteRgbPng(out / "pack_png" / "rgb.png", 16, 16, rgb)) {
    std::fputs("make_seeds: cannot write a PNG seed\n", stderr);
    return 1;
  }

  // The module check: the four modules.
  for (int n = 5; n <= 8; ++n) {
    const auto bytes = file(DataFileName(n).c_str());
    // No selector, because the module target takes its whole input as the module.
    Seed(out / "module_check", DataFileName(n), {}, bytes, 0, bytes.size());
  }
  return 0;
}
