// `kobrix-data pack`: the nine data files from a directory in the layout
// that `extract` writes.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "assets/dos_file.h"
#include "assets/readers.h"
#include "display/path_text.h"
#include "show/report_palette.h"
#include "show/report_script.h"
#include "tools/data/check/check.h"
#include "tools/data/common/file_io.h"
#include "tools/data/common/pcx.h"
#include "tools/data/common/png_io.h"
#include "tools/data/demo/records.h"
#include "tools/data/music/modules.h"
#include "tools/data/toolkit/pack.h"
#include "tools/data/toolkit/layout.h"
#include "tools/data/toolkit/show_view.h"

namespace kobrix::data {
namespace {

namespace fs = std::filesystem;

// Builds the nine data files in memory from a directory of pictures, modules and an optional
// script, then writes them as one set. PackInto has a Packer fill one byte vector per file number;
// each problem is collected rather than ending the run, so one run names as many as it can. The
// script is checked last, against the sizes of the packed files, and only when there are no
// problems. Writing starts after that: all outputs go to temporary parts first and are then
// renamed in order. Pack adds the closing line that says what state the output directory is in.
std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

class Packer {
 public:
  Packer(const fs::path& src, std::vector<std::string>& problems, std::vector<std::string>& notes, Progress& progress)
      : src_(src), problems_(problems), notes_(notes), progress_(progress) {}

  // Links are followed, a directory does not count, and an error while looking is treated as not
  // there. The loops that count numbered files rely on this to end at the first gap.
  bool Exists(const std::string& rel) const {
    std::error_code ec;
    return fs::is_regular_file(src_ / rel, ec);
  }

  // The picture `rel` at exactly w x h; false (with the problem named) otherwise.
  bool Load(const std::string& rel, int w, int h, PngImage& image, const std::string& needed_by) {
    // Steps before the file is looked for, so missing pictures move the progress line too.
    progress_.Step();
    if (!Exists(rel)) {
      Problem(rel, "missing: " + needed_by + " needs it");
      return false;
    }
    const std::string why = ReadPng(src_ / rel, w, h, image);
    if (!why.empty()) {
      Problem(rel, why + ": save it as a PNG file of " + Size(w, h));
      return false;
    }
    // The size is compared again after a successful read, which gives this message the real size
    // next to the wanted one.
    if (image.width != w || image.height != h) {
      Problem(rel, "is " + Size(image.width, image.height) + ", but " + needed_by + " is " + Size(w, h) +
                       ": resize or crop it to " + Size(w, h));
      return false;
    }
    return true;
  }

  // Indices and colours of a picture that brings its own: an indexed PNG as
  // it is, any other with at most 256 colours (`reserved`, if not -1, is the
  // index for transparent pixels and no colour gets it).
  bool OwnColours(const std::string& rel, const PngImage& image, int reserved, std::vector<uint8_t>& pixels,
                  Rgb8Palette& palette) {
    // An indexed picture keeps its numbers and palette untouched; the reserved index plays no part
    // here, so pixels that already use it stay as they are.
    if (image.indexed) {
      pixels = image.pixels;
      palette = image.palette;
      return true;
    }
    // Entries that no colour takes stay black.
    palette.fill(0);
    std::map<uint32_t, uint8_t> index;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    pixels.resize(count);
    int next = 0;
    for (size_t i = 0; i < count; ++i) {
      // A picture that is not indexed has four bytes per pixel: red, green, blue and alpha.
      const uint8_t* p = &image.pixels[4 * i];
      // Alpha below 128 counts as transparent. With reserved at -1 alpha is ignored and the pixel
      // takes its colour like any other.
      if (reserved >= 0 && p[3] < 128) {
        pixels[i] = static_cast<uint8_t>(reserved);
        continue;
      }
      // Packs the three channels into one number to look up: 255, 128, 0 becomes 0xFF8000. Numbers
      // are given out in the order in which colours first appear, so the same picture packs the
      // same way each time.
      const uint32_t key = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      auto it = index.find(key);
      if (it == index.end()) {
        // Steps over the reserved index before the limit is tested. With 0 reserved, colours get 1
        // to 255, and the 256th new colour arrives with next at 256 and is refused. With 255
        // reserved, colours get 0 to 254, and the next one is pushed from 255 to 256 with the same
        // result.
        if (next == reserved) ++next;
        if (next > 255) {
          const int most = reserved >= 0 ? 255 : 256;
          Problem(rel, "has more than " + std::to_string(most) + " colours (at least " + std::to_string(most + 1) +
                           "): reduce it to " + std::to_string(most) + " colours or fewer");
          return false;
        }
        it = index.emplace(key, static_cast<uint8_t>(next)).first;
        std::copy(p, p + 3, palette.begin() + 3 * next);
        ++next;
      }
      pixels[i] = it->second;
    }
    return true;
  }

  // Colour numbers of the report palette, entries 0 .. limit - 1: an entry
  // whose colour is the report palette's keeps its number, any other colour
  // takes the nearest report colour.
  bool ReportColours(const std::string& rel, const PngImage& image, int limit, std::vector<uint8_t>& pixels) {
    // The report palette is widened to 8 bits per channel here so that it can be compared directly
    // with the colours of the PNG.
    const Rgb8Palette report = PaletteTo8(std::span<const uint8_t, 768>(kReportPalette.data(), 768));
    auto nearest = [&](const uint8_t* rgb) {
      int best = 0;
      // Larger than any possible distance, which is at most 3 * 255 * 255 = 195075, so entry 0 is
      // always taken first.
      int best_d = 1 << 30;
      for (int e = 0; e < limit; ++e) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += (rgb[c] - report[3 * e + c]) * (rgb[c] - report[3 * e + c]);
        // The strict comparison leaves a tie with the lower entry, which keeps the result the same
        // from run to run.
        if (d < best_d) best = e, best_d = d;
      }
      return static_cast<uint8_t>(best);
    };
    std::vector<uint8_t> own;
    Rgb8Palette palette;
    if (!OwnColours(rel, image, -1, own, palette)) return false;
    std::array<uint8_t, 256> map;
    // Marks the numbers that pixels really use, so that unused palette entries do not show up in
    // the count of moved colours.
    std::array<bool, 256> used{};
    for (uint8_t v : own) used[v] = true;
    int moved = 0;
    for (int i = 0; i < 256; ++i) {
      const uint8_t* rgb = &palette[3 * i];
      // An entry that matches at its own number keeps it even if a lower entry has the same
      // colour; a search for the nearest would change the number. From limit on nothing may be
      // kept, so frames, with a limit of 16, always end up with numbers 0 to 15.
      const bool same = i < limit && std::equal(rgb, rgb + 3, &report[3 * i]);
      map[i] = same ? static_cast<uint8_t>(i) : nearest(rgb);
      // Counts a colour only if it really looks different afterwards. One found exactly under
      // another number changes its index, not its look, and is passed over in silence.
      if (used[i] && !same && !std::equal(rgb, rgb + 3, &report[3 * map[i]])) ++moved;
    }
    if (moved) {
      notes_.push_back(rel + ": " + std::to_string(moved) + " colour(s) not in the report palette" +
                       (limit < 256 ? " (entries 0 to " + std::to_string(limit - 1) + ")" : "") +
                       " took the nearest one");
    }
    pixels.resize(own.size());
    for (size_t i = 0; i < own.size(); ++i) pixels[i] = map[own[i]];
    return true;
  }

  void Problem(const std::string& rel, const std::string& why) { problems_.push_back(rel + ": " + why); }

  void Pictures(std::vector<uint8_t>& out);
  void Background(std::vector<uint8_t>& out);
  void Photos(std::vector<uint8_t>& out);
  void Animations(std::vector<uint8_t>& out);
  void LargePictures(std::vector<uint8_t>& out);
  void Modules(std::array<std::vector<uint8_t>, 10>& files);
  // Whether there is a report.txt to pack: false when it is missing (the
  // built-in script) or no file (then a problem).
  bool ReportPresent();
  // report.txt, checked against the files packed: whether the set gets a
  // REPORT.TXT (`script` set) or plays the built-in script.
  void Report(const std::array<std::vector<uint8_t>, 10>& files, std::optional<std::string>& script);

 private:
  fs::path src_;
  // The lists and the progress line belong to the caller and must outlive the Packer; the source
  // path is its own copy.
  std::vector<std::string>& problems_;
  std::vector<std::string>& notes_;
  Progress& progress_;
};

// Turns all 768 palette bytes into the 6-bit values that the data files store.
void AppendSixBitPalette(std::vector<uint8_t>& out, const Rgb8Palette& palette) {
  for (uint8_t c : palette) out.push_back(DacFrom8Bit(c));
}

// The first kArchivePictures are required and are tried even when missing, so that each gets its
// problem named. Extra ones are taken as long as their numbers run on without a gap.
void Packer::Pictures(std::vector<uint8_t>& out) {
  for (int n = 0; n < kArchivePictures || Exists(layout::PicturePath(n)); ++n) {
    const std::string rel = layout::PicturePath(n);
    PngImage image;
    std::vector<uint8_t> pixels;
    Rgb8Palette palette;
    if (!Load(rel, 320, 200, image, DataFileName(kPictureFile) + "'s picture " + std::to_string(n)) ||
        !OwnColours(rel, image, -1, pixels, palette)) {
      // Skipping a record moves the later ones forward in the vector. That does no harm because
      // both calls have named a problem by then, and PackInto writes nothing once there is one.
      continue;
    }
    // The palette goes in before the pixels; the background record has the same order.
    AppendSixBitPalette(out, palette);
    out.insert(out.end(), pixels.begin(), pixels.end());
  }
}

void Packer::Background(std::vector<uint8_t>& out) {
  const std::string rel = layout::kBackgroundPath;
  PngImage image;
  if (!Load(rel, 320, 200, image, "the report background")) return;
  std::vector<uint8_t> pixels;
  if (image.indexed) {
    // The colour numbers as they are: the show draws them in the report
    // palette whatever the file's own palette says.
    pixels = image.pixels;
    AppendSixBitPalette(out, image.palette);
    // Compared after the reduction to 6 bits and only for colours that pixels use, so neither
    // rounding to 8 bits nor an unused entry causes the note.
    bool differs = false;
    for (uint8_t v : pixels) {
      for (int c = 0; c < 3; ++c) {
        differs = differs || DacFrom8Bit(image.palette[3 * v + c]) != kReportPalette[3 * v + c];
      }
    }
    if (differs) notes_.push_back(rel + ": the show draws its colour numbers in the report palette, not its own");
  } else {
    // A picture without colour numbers is matched to the report palette, and that palette is
    // stored with it, so its numbers and its colours agree.
    if (!ReportColours(rel, image, 256, pixels)) return;
    out.insert(out.end(), kReportPalette.begin(), kReportPalette.end());
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
}

// Photos are stored as pixels alone, with no palette in the record, so their colours have to be
// those of the report palette.
void Packer::Photos(std::vector<uint8_t>& out) {
  for (int n = 0; n < kPhotos || Exists(layout::PhotoPath(n)); ++n) {
    const std::string rel = layout::PhotoPath(n);
    if (n < kPhotos && !Exists(rel)) {
      // One line for a run of missing photos.
      int last = n;
      while (last + 1 < kPhotos && !Exists(layout::PhotoPath(last + 1))) ++last;
      Problem(rel + (last > n ? " to " + layout::PhotoPath(last) : ""),
              "missing: the show reads photos 0 to " + std::to_string(kPhotos - 1));
      // The loop's own increment then moves past the run. If photos 5, 6 and 7 are missing, one
      // line names 5 to 7 and the loop goes on with 8.
      n = last;
      continue;
    }
    PngImage image;
    std::vector<uint8_t> pixels;
    if (!Load(rel, kPhotoWidth, kPhotoHeight, image,
              "photo " + std::to_string(n) + " (the show reads photos 0 to " + std::to_string(kPhotos - 1) + ")") ||
        !ReportColours(rel, image, 256, pixels)) {
      continue;
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
  }
}

// Each animation is a byte with the frame count less one, followed by its frames, and starts at
// the offset the table gives for its number. The number of frames is therefore settled before a
// byte is appended.
void Packer::Animations(std::vector<uint8_t>& out) {
  for (int n = 1; n <= kAnimations; ++n) {
    int frames = 0;
    while (Exists(layout::FramePath(n, frames + 1))) ++frames;
    const std::string folder = std::string(layout::kAnimations) + "/" + layout::AnimationName(n) + "/";
    // 0 means that there is no fixed count. Only the last animation is free, because no other one
    // has to start at a known place after it.
    const int needed = n < kAnimations ? AnimationFrames(n) : 0;
    if (frames == 0) {
      Problem(layout::FramePath(n, 1), "missing: animation " + std::to_string(n) + " needs " +
                                           (needed ? std::to_string(needed) : std::string("1 to 256")) + " frames");
      continue;
    }
    if (needed && frames < needed) {
      // The first gap is what to mend; frames after it are not counted.
      Problem(layout::FramePath(n, frames + 1), "missing: animation " + std::to_string(n) + " needs exactly " +
                                                    std::to_string(needed) + " frames (frame-001.png to " +
                                                    layout::FramePath(n, needed).substr(folder.size()) + ")");
      continue;
    }
    if (needed && frames > needed) {
      Problem(folder, std::to_string(frames) + " frames, but the show finds animation " + std::to_string(n + 1) +
                          " right after " + std::to_string(needed) + ": remove " +
                          layout::FramePath(n, needed + 1).substr(folder.size()) +
                          (frames > needed + 1 ? " to " + layout::FramePath(n, frames).substr(folder.size()) : ""));
      continue;
    }
    // Can only apply to the last animation, the one without a fixed count. The count byte sets the
    // limit: 256 frames are stored as 255, and 257 would not fit.
    if (frames > 256) {
      Problem(folder, std::to_string(frames) + " frames, but an animation has at most 256: remove " +
                          std::to_string(frames - 256));
      continue;
    }
    // Fills the space up to the table's offset with zeros, so the animation begins where it is
    // looked up.
    out.resize(static_cast<size_t>(kAnimationOffsetTable[n]), 0);
    out.push_back(static_cast<uint8_t>(frames - 1));
    bool widened = true;
    for (int f = 1; f <= frames; ++f) {
      const std::string rel = layout::FramePath(n, f);
      PngImage image;
      std::vector<uint8_t> pixels;
      if (!Load(rel, kWindowWidth, kWindowHeight, image, "a frame of the picture window") ||
          !ReportColours(rel, image, 16, pixels)) {
        continue;
      }
      // The file keeps every other column: the show puts the average of the
      // neighbours in between when it draws.
      std::vector<uint8_t> stored(kFramePixels);
      // The order matters: the test for the left column below reads the stored pixel just before
      // this one, so rows and columns have to be filled from the start.
      for (int i = 0; i < kFrameHeight; ++i) {
        for (int j = 0; j < kFrameWidth; ++j) {
          // Stored column j comes from window column 2j + 1 counted from 0, which is column 2, 4,
          // 6 and so on counted from 1.
          const uint8_t v = pixels[static_cast<size_t>(i) * kWindowWidth + 2 * j + 1];
          stored[static_cast<size_t>(i) * kFrameWidth + j] = v;
          const uint8_t left = pixels[static_cast<size_t>(i) * kWindowWidth + 2 * j];
          // At the start of a row the previous pixel is the last one of the row above, as the
          // stored pixels run on without a break; only the very first pixel of a frame has 0
          // before it.
          const uint8_t previous = i == 0 && j == 0 ? 0 : stored[static_cast<size_t>(i) * kFrameWidth + j - 1];
          // Checks whether the dropped column is what the show will draw there. With 4 before and
          // 7 after, the average is 11 / 2 = 5 in whole numbers, and any other value in the
          // picture is lost and leads to the note.
          widened = widened && left == (previous + v) / 2;
        }
      }
      const std::vector<uint8_t> packed = PackFrame(stored);
      // The length is split in base 255, not 256: a length of 1000 would be stored as 3 and 235,
      // since 3 * 255 + 235 = 1000.
      out.push_back(kFrameBytes / 255);
      out.push_back(kFrameBytes % 255);
      out.insert(out.end(), packed.begin(), packed.end());
    }
    // One note for the whole animation, however many frames or pixels differ.
    if (!widened) {
      notes_.push_back(folder +
                       ": the show draws the even columns itself, as the average of their neighbours; "
                       "only columns 2, 4, ... 162 are stored");
    }
  }
}

// Compares colour numbers first, then the colours as the show would display them, since that is
// the form the PNG holds. Only the entries the PNG has are compared, as it may carry fewer than
// 256. A PNG that is no longer indexed counts as different.
bool SamePicture(const std::vector<uint8_t>& pixels, const std::array<uint8_t, 768>& stored, const PngImage& image) {
  if (!image.indexed || image.pixels != pixels) return false;
  const Rgb8Palette shown = ShownRlePalette(stored);
  return std::equal(shown.begin(), shown.begin() + 3 * image.palette_entries, image.palette.begin());
}

void Packer::LargePictures(std::vector<uint8_t>& out) {
  for (size_t r = 0; r < kRleRecords.size(); ++r) {
    const RleRecord rec = kRleRecords[r];
    const std::string pcx = layout::LargePath(static_cast<int>(r), ".pcx");
    const std::string png = layout::LargePath(static_cast<int>(r), ".png");
    const bool overlay = IsRleOverlay(r);
    IndexedPicture picture{kPcxWidth, kPcxHeight, {}, {}};
    std::vector<uint8_t> bytes;
    std::string from;
    if (Exists(pcx)) {
      progress_.Step();
      if (std::string why; !ReadWholeFile(src_ / pcx, bytes, &why)) {
        Problem(pcx, "cannot be read: " + why);
        continue;
      }
      std::string why = CheckPcxHeader(bytes);
      if (why.empty()) why = DecodePcx(bytes, picture.pixels, picture.palette);
      if (!why.empty()) {
        Problem(pcx, why);
        continue;
      }
      from = pcx;
      PngImage image;
      if (Exists(png) && ReadPng(src_ / png, kPcxWidth, kPcxHeight, image).empty() &&
          !SamePicture(picture.pixels, picture.palette, image)) {
        notes_.push_back(png + ": differs from " + pcx + "; packed the PNG");
        from = png;
      }
    } else {
      from = png;
    }
    if (from == png) {
      PngImage image;
      if (!Load(png, kPcxWidth, kPcxHeight, image, "the 640x480 picture " + layout::LargeName(static_cast<int>(r))))
        continue;
      Rgb8Palette palette;
      if (!OwnColours(png, image, overlay ? kOverlayKeep : -1, picture.pixels, palette)) continue;
      // Colours as the PNG gives them; the show's shift by two bits gives
      // back the 6-bit colours that extract wrote.
      std::copy(palette.begin(), palette.end(), picture.palette.begin());
    }
    if (from == pcx && bytes.size() == static_cast<size_t>(rec.size)) {
      out.insert(out.end(), bytes.begin(), bytes.end());
      continue;
    }
    std::vector<uint8_t> record;
    std::string why;
    if (!EncodePcx(picture, static_cast<size_t>(rec.size), record, why)) {
      Problem(from, why + " (record " + std::to_string(r) + "): fewer colour changes along the rows make it smaller");
      continue;
    }
    if (from == pcx) {
      notes_.push_back(pcx + ": coded again in the record's " + std::to_string(rec.size) + " bytes (it had " +
                       std::to_string(bytes.size()) + ")");
    }
    out.insert(out.end(), record.begin(), record.end());
  }
}

// Writes into the entry for the module's own file number, as the table gives it, and so takes the
// whole array rather than one vector.
void Packer::Modules(std::array<std::vector<uint8_t>, 10>& files) {
  for (const layout::ModuleEntry& m : layout::kModules) {
    const std::string rel = layout::ModulePath(m);
    if (!Exists(rel)) {
      Problem(rel, std::string("missing: the ") + m.use + " (" + DataFileName(m.file) + ") needs a module file");
      continue;
    }
    std::vector<uint8_t>& bytes = files[static_cast<size_t>(m.file)];
    // The show loads no module over its bound: that part would play without music.
    if (std::string why; !ReadWholeFile(src_ / rel, bytes, &why, kLargestModule)) {
      // Tells the two cases apart by the wording of ReadWholeFile, so a change to the start of
      // that message would change which of these texts appears.
      Problem(rel, why.starts_with("too large") ? "the show cannot play it: " + why : "cannot be read: " + why);
      continue;
    }
    const std::string why = CheckModule(bytes);
    // The bytes stay in the array even when the check fails; the named problem is what keeps them
    // from being written.
    if (!why.empty()) Problem(rel, "the show cannot play it: " + why);
  }
}

bool Packer::ReportPresent() {
  const std::string rel = layout::kReportPath;
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(src_ / rel, ec);
  if (link.type() == fs::file_type::not_found) return false;  // the built-in script
  // Anything else that is not a file would drop the author's script unseen.
  const fs::file_status status = fs::status(src_ / rel, ec);
  if (status.type() == fs::file_type::regular) return true;
  if (fs::is_symlink(link) && status.type() == fs::file_type::not_found) {
    Problem(rel, "a link to " + PathText(fs::read_symlink(src_ / rel, ec)) +
                     ", which does not exist: restore that file, or remove the link for the built-in script");
  } else if (status.type() == fs::file_type::directory) {
    Problem(rel, "a directory, not a file: the report's script is a text file (remove it for the built-in script)");
  } else {
    Problem(rel, "not a regular file: the report's script is a text file (remove it for the built-in script)");
  }
  return false;
}

void Packer::Report(const std::array<std::vector<uint8_t>, 10>& files, std::optional<std::string>& script) {
  const std::string rel = layout::kReportPath;
  std::string bytes, reason;
  if (ReadWholeDataFile(src_ / rel, static_cast<size_t>(kMaxScriptBytes), bytes, reason) == WholeFile::Failed) {
    Problem(rel, "cannot be read: " + reason);
    return;
  }
  // The same rules as the show's at start-up, over the files this pack makes.
  const ScriptFileSizes sizes{static_cast<int64_t>(files[1].size()), static_cast<int64_t>(files[2].size())};
  ScriptErrors errors;
  if (!CheckedReportScript(bytes, sizes, errors)) {
    for (const ScriptError& e : errors) Problem(rel, ScriptProblem(e));
    return;
  }
  if (bytes != BuiltInReportText()) script = std::move(bytes);
}

}  // namespace

namespace {

// Pack; `writing` tells whether it came to writing OUT (and said what became of it).
bool PackInto(const fs::path& src, const fs::path& out, std::vector<std::string>& problems,
              std::vector<std::string>& notes, bool& writing, bool& has_script) {
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    problems.push_back(src.string() + ": not a directory");
    return false;
  }
  // The pictures of a set like the demo's, for the progress line.
  size_t pictures = kArchivePictures + 1 + kPhotos + kRleRecords.size() + kLastAnimationFrames;
  for (int n = 1; n < kAnimations; ++n) pictures += static_cast<size_t>(AnimationFrames(n));
  Progress progress("kobrix-data pack", pictures);
  Packer p(src, problems, notes, progress);
  std::array<std::vector<uint8_t>, 10> files;
  p.Pictures(files[9]);
  p.Background(files[4]);
  p.Photos(files[1]);
  p.Animations(files[2]);
  p.LargePictures(files[3]);
  p.Modules(files);
  std::optional<std::string> script;
  // Checked against the files only when they packed: their sizes are the set's.
  if (p.ReportPresent() && problems.empty()) p.Report(files, script);
  if (!problems.empty()) return false;

  fs::create_directories(out, ec);
  if (ec) {
    problems.push_back(out.string() + ": cannot create the directory: " + ec.message());
    return false;
  }
  // All files are replaced or none, the script first and KOBRIX09 last, as
  // make does (a directory that has it holds the whole set).
  std::vector<NamedBytes> outputs;
  if (script) {
    outputs.push_back({kReportScriptFile, std::span(reinterpret_cast<const uint8_t*>(script->data()), script->size())});
  }
  for (int n = 1; n <= kDataFileCount; ++n) outputs.push_back({DataFileName(n), files[static_cast<size_t>(n)]});
  // A REPORT.TXT left from before goes when the set plays the built-in
  // script, unless it is SRC's report.txt itself (OUT is SRC on a system
  // whose names ignore case): then it holds the built-in script and stays.
  const bool own_script = fs::equivalent(out / kReportScriptFile, src / layout::kReportPath, ec);
  writing = true;
  has_script = script.has_value();
  return WriteFilesTogether(out, outputs, script || own_script ? "" : kReportScriptFile, problems);
}

}  // namespace

bool Pack(const fs::path& src, const fs::path& out, std::vector<std::string>& problems,
          std::vector<std::string>& notes, bool* script) {
  bool writing = false, has_script = false;
  const bool ok = PackInto(src, out, problems, notes, writing, has_script);
  if (script) *script = has_script;
  if (ok) return true;
  if (!writing) problems.push_back("nothing written");
  return false;
}

}  // namespace kobrix::data
