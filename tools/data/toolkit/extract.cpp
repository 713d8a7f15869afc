// `kobrix-data extract`: every record of a data set as ordinary files.
#include "tools/data/toolkit/extract.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

#include "assets/readers.h"
#include "display/path_text.h"
#include "display/timebase.h"
#include "show/parts.h"
#include "show/program.h"
#include "show/report_palette.h"
#include "show/report_script.h"
#include "tools/data/check/check.h"
#include "tools/data/common/file_io.h"
#include "tools/data/common/pcx.h"
#include "tools/data/common/png_io.h"
#include "tools/data/common/web_text.h"
#include "tools/data/demo/records.h"
#include "tools/data/music/info.h"
#include "tools/data/toolkit/layout.h"
#include "tools/data/toolkit/scene_frames.h"
#include "tools/data/toolkit/show_view.h"
#ifdef KOBRIX_HAVE_OPENMPT
#include "host/music/wav.h"
#endif

namespace kobrix::data {
namespace {

namespace fs = std::filesystem;

// One file to write and what the manifest says of it.
struct Item {
  // Also the key for everything later: the page looks up written files by this name, and
  // RemoveLeftovers spares the names found here.
  std::string file;  // relative to OUT
  std::string source;
  // Where the item's bytes start in the source file. Scenes have 0 for both offset and size,
  // because they come from a run of the show and not from a range of bytes.
  int64_t offset = 0;
  int64_t size = 0;
  // A view, so its text must outlive the item; a temporary string here would dangle by the time
  // the manifest is made.
  std::string_view kind;  // a literal
  std::string use;
  // Runs later, in WriteJobs, and perhaps on a worker thread. What it captures must therefore
  // outlive the method that queued it, and it must hand back its error as text and not call
  // Problem.
  std::function<std::string()> write;  // "" or why the file cannot be written
  // Set by WriteJobs once the file is written. Manifest leaves out items that are not ok, and
  // Index treats their files as absent.
  bool ok = false;
  std::string why{};
};

// A still picture as the page shows it. It is kept apart from Item because several files can come
// from one record but give one figure: a large picture is written as PCX and PNG, and only the PNG
// is shown.
struct PictureShown {
  std::string file;
  std::string caption;
};

struct AnimationShown {
  int n;
  std::string file;
  std::string first_frame;
  int frames;
  std::string note;
};

// What the page needs of one module. The info is read while collecting, so the page is built
// without loading the module again.
struct ModuleShown {
  std::string file;
  std::string wav;  // "" when none is written
  std::string use;
  ModuleInfo info;
  size_t bytes;
};

// Views the string's own storage without a copy, so the string must live until the write is done.
// A temporary works only inside the same full expression, as in the calls that write the manifest
// and the page.
std::span<const uint8_t> TextBytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The files in OUT. Writing goes only into OUT: no directory or file of ours
// is followed through a symbolic link to somewhere else.
class DiskOutput : public ExtractOutput {
 public:
  explicit DiskOutput(const fs::path& out) : out_(out) {}

  // Creates the directory with its parents and returns "" or a phrase that the caller puts after
  // the name. The second test uses symlink_status because a link to an existing directory could
  // satisfy the creation call, and files would then land outside OUT.
  std::string Directory(const std::string& rel) override {
    std::error_code ec;
    fs::create_directories(out_ / rel, ec);
    if (ec) return "cannot be created: " + ec.message();
    if (!fs::is_directory(fs::symlink_status(out_ / rel, ec))) {
      return "is not a directory of its own (a link?): extract writes only in OUT";
    }
    return "";
  }
  std::string File(const std::string& rel, std::span<const uint8_t> bytes) override {
    return WriteWholeFile(Unlinked(rel), bytes);
  }
  std::string Picture(const std::string& rel, int width, int height, std::span<const uint8_t> pixels,
                      const Rgb8Palette& palette, int transparent) override {
    return WriteIndexedPng(Unlinked(rel), width, height, pixels, palette, transparent);
  }
  std::string Animation(const std::string& rel, int width, int height,
                        const std::vector<std::vector<uint8_t>>& frames, const Rgb8Palette& palette,
                        uint16_t delay_num, uint16_t delay_den) override {
    return WriteAnimatedPng(Unlinked(rel), width, height, frames, palette, delay_num, delay_den);
  }

 private:
  // A link where a file of ours goes is replaced, never written through.
  fs::path Unlinked(const std::string& rel) const {
    const fs::path file = out_ / rel;
    std::error_code ec;
    // symlink_status looks at the link itself, and remove deletes the link and not its target, so
    // the file it pointed to keeps its bytes.
    if (fs::is_symlink(fs::symlink_status(file, ec))) fs::remove(file, ec);
    return file;
  }

  fs::path out_;
};

// One run of extract. The collecting methods load the data files, queue an Item for each file to
// write and note what the page will show; WriteJobs then does the writing, and Manifest and Index
// describe the outcome. The queued jobs capture this object and point into its buffers, so it must
// stay in place until they have run.
class Extraction {
 public:
  // output_ can point at this object's own disk_output_, so a copied or moved Extraction would
  // still point into the old one. disk_ is true only without an output of the caller's; it allows
  // several writing threads and the removal of leftovers.
  Extraction(const fs::path& dir, const fs::path& out, const ExtractOptions& options)
      : dir_(dir), out_(out), options_(options), disk_output_(out),
        output_(options.output ? options.output : &disk_output_), disk_(!options.output) {}

  bool Run(std::vector<std::string>& problems);
  size_t files_written() const { return files_written_; }

 private:
  // Fills bytes from data file n. On failure the problem is already recorded when this returns
  // false, so a caller only has to skip that file's work and the rest of the extraction goes on. A
  // file that exists but fails to load is reported with the reader's reason.
  bool Load(int n, std::vector<uint8_t>& bytes) {
    std::string why;
    bool missing = false;
    if (ReadWholeFile(dir_ / DataFileName(n), bytes, &why, kLargestDataFile, &missing)) return true;
    // The open's own answer first: a set lacking files is asked no more about them.
    std::error_code ec;
    Problem(DataFileName(n), !missing && fs::exists(dir_ / DataFileName(n), ec) ? "cannot be read: " + why : "missing");
    return false;
  }
  // Appends without a lock, so it belongs to the main thread. Write jobs return their reason
  // instead, and WriteJobs records it after the threads have joined.
  void Problem(const std::string& what, const std::string& why) { problems_.push_back(what + ": " + why); }
  fs::path Out(const std::string& rel) const { return out_ / rel; }
  // Gives an empty list when there is no usable script, so callers can loop without a test of
  // their own. The static is needed because a reference is returned.
  const std::vector<ReportScene>& Scenes() const {
    static const std::vector<ReportScene> none;
    return report_.script ? report_.script->scenes : none;
  }

  void Pictures();
  void Background();
  void Photos();
  void Animations();
  void LargePictures();
  void Modules();
  void Report();
  void DrawScenes();
  void RemoveLeftovers();
  bool WriteJobs();
  std::string Manifest() const;
  std::string Index() const;
  template <typename Written>
  std::string SceneList(const Written& ok) const;

  fs::path dir_, out_;
  // A copy, so the caller's options need not outlive the constructor call; an output it points to
  // must.
  ExtractOptions options_;
  std::vector<std::string> problems_;
  std::vector<Item> items_;
  // Slot 0 stays empty. Jobs keep pointers and references into these buffers, so no buffer may be
  // reloaded or resized between the queueing of its items and the end of WriteJobs.
  std::array<std::vector<uint8_t>, 10> files_;  // by number 1..9
  std::vector<PictureShown> pictures_, photos_;
  PictureShown background_;
  std::vector<AnimationShown> animations_;
  std::vector<PictureShown> large_;
  std::vector<ModuleShown> modules_;
  std::map<int, uint64_t> scene_frames_;  // scene -> its frame in the show's run, for each drawn
  // Retraces that each animation frame stays on screen. Run sets it before Animations derives the
  // APNG delay from it.
  uint8_t frame_delay_ = 0;
  // The script the set plays (the built-in one without a REPORT.TXT); when
  // the set's is refused, the scenes' uses and the page follow none.
  ReportFile report_;
  // The text that goes into report.txt. It is a member because the write job views it only when it
  // runs. When it is empty, nothing was queued for the script, and the page leaves out its scenes
  // section.
  std::string report_text_;
  // Counts the manifest and the page too, as well as the items that were written.
  size_t files_written_ = 0;
  DiskOutput disk_output_;
  ExtractOutput* output_;
  bool disk_;
};

// Made once: every photo and animation frame is drawn in it.
const Rgb8Palette& ReportColours() {
  // The language makes the first initialisation of a local static thread-safe, which matters here:
  // write jobs on several threads may ask for the palette at the same time.
  static const Rgb8Palette colours = PaletteTo8(std::span<const uint8_t, 768>(kReportPalette.data(), 768));
  return colours;
}

// Queues one PNG for each whole record. A record is its palette followed by its pixels, so both
// are taken from one pointer, and the conversion is left to the job.
void Extraction::Pictures() {
  std::vector<uint8_t>& b = files_[9];
  if (!Load(9, b)) return;
  // The larger of what the file holds and what the show needs. If it holds three whole records,
  // the loop still reaches n = 3 and reports the gap; if it holds more than the show reads, the
  // further ones are extracted as well.
  const size_t records = std::max<size_t>(b.size() / kPictureRecordBytes, kArchivePictures);
  for (size_t n = 0; n < records; ++n) {
    const std::string file = layout::PicturePath(static_cast<int>(n));
    const int64_t offset = static_cast<int64_t>(n) * kPictureRecordBytes;
    // Reached only when the file is shorter than the show needs, since the division above counts
    // whole records only. The message names the first and last missing picture, or just the one if
    // it is the last.
    if (offset + kPictureRecordBytes > static_cast<int64_t>(b.size())) {
      // The file ends here: one line for the pictures it lacks.
      const std::string last = layout::PicturePath(static_cast<int>(records) - 1);
      Problem(file + (n + 1 < records ? " to " + last : ""),
              DataFileName(kPictureFile) + " ends at byte " + std::to_string(b.size()) + ", inside picture " + std::to_string(n) +
                  "; the show reads pictures 0 to 6");
      break;
    }
    const uint8_t* record = b.data() + offset;
    const std::string use = n == 0                 ? "opening picture of the VGA path"
                            : n < kArchivePictures ? "closing picture " + std::to_string(n) + " of the VGA path"
                                                   : "not used by the show";
    // The file name is captured by value because the local string ends with this iteration. The
    // record pointer stays valid because it points into files_.
    items_.push_back({file, DataFileName(kPictureFile), offset, kPictureRecordBytes, "picture 320x200", use, [this, file, record] {
                        return output_->Picture(file, 320, 200, std::span(record + kPaletteBytes, kPicturePixels),
                                               PaletteTo8(std::span<const uint8_t, 768>(record, 768)));
                      }});
    pictures_.push_back({file, layout::PictureName(static_cast<int>(n)) + ": " + use});
  }
}

// Writes the background in its own palette and, if the show would give it other colours, a second
// time in the report palette. The page shows one of them, the second where there is one.
void Extraction::Background() {
  std::vector<uint8_t>& b = files_[4];
  if (!Load(4, b)) return;
  if (b.size() < static_cast<size_t>(kPictureRecordBytes)) {
    Problem(layout::kBackgroundPath, DataFileName(kBackgroundFile) + " has " + std::to_string(b.size()) + " bytes, a picture needs " +
                                         std::to_string(kPictureRecordBytes));
    return;
  }
  const uint8_t* record = b.data();
  items_.push_back({layout::kBackgroundPath, DataFileName(kBackgroundFile), 0, kPictureRecordBytes, "picture 320x200",
                    "report background (the show draws it in the report palette, not its own)", [this, record] {
                      return output_->Picture(layout::kBackgroundPath, 320, 200, std::span(record + kPaletteBytes, kPicturePixels),
                                             PaletteTo8(std::span<const uint8_t, 768>(record, 768)));
                    }});
  background_ = {layout::kBackgroundPath, "the report background"};
  // The palette leads the record, so this compares the record's first bytes. When they match, a
  // second PNG would look the same as the first and is not queued.
  if (!std::equal(kReportPalette.begin(), kReportPalette.end(), record)) {
    // Offset and size cover the pixels only, because the record's own palette has no part in this
    // file.
    items_.push_back({layout::kBackgroundShownPath, DataFileName(kBackgroundFile), kPaletteBytes, kPicturePixels, "picture 320x200",
                      "the report background as the show draws it", [this, record] {
                        return output_->Picture(layout::kBackgroundShownPath, 320, 200,
                                               std::span(record + kPaletteBytes, kPicturePixels), ReportColours());
                      }});
    background_ = {layout::kBackgroundShownPath, "the report background as the show draws it"};
  }
}

// Photo records hold pixels alone, so each photo is drawn in the report palette. Whether one is
// used depends on the script, which Run must have read before; with a refused script there are no
// scenes and each photo is marked as not used.
void Extraction::Photos() {
  std::vector<uint8_t>& b = files_[1];
  if (!Load(1, b)) return;
  // The same counting as in Pictures: a short file is reported from its first missing photo, and
  // photos beyond the show's own are still extracted.
  const size_t records = std::max<size_t>(b.size() / kPhotoRecordBytes, kPhotos);
  for (size_t n = 0; n < records; ++n) {
    const std::string file = layout::PhotoPath(static_cast<int>(n));
    const int64_t offset = static_cast<int64_t>(n) * kPhotoRecordBytes;
    if (offset + kPhotoRecordBytes > static_cast<int64_t>(b.size())) {
      const std::string last = layout::PhotoPath(static_cast<int>(records) - 1);
      Problem(file + (n + 1 < records ? " to " + last : ""),
              DataFileName(kPhotoFile) + " ends at byte " + std::to_string(b.size()) + ", inside photo " + std::to_string(n) +
                  "; the show reads photos 0 to " + std::to_string(kPhotos - 1));
      break;
    }
    const uint8_t* record = b.data() + offset;
    bool used = false;
    for (const ReportScene& s : Scenes()) used = used || s.photo == static_cast<int32_t>(n);
    const std::string use = used ? "photo of the report" : "not used by the show";
    items_.push_back({file, DataFileName(kPhotoFile), offset, kPhotoRecordBytes, "photo 161x121", use, [this, file, record] {
                        return output_->Picture(file, kPhotoWidth, kPhotoHeight,
                                               std::span(record, kPhotoRecordBytes), ReportColours());
                      }});
    photos_.push_back({file, "photo " + std::to_string(n) + (used ? "" : " (not used)")});
  }
}

// The APNG delay of FrameDelay retraces of the 320x200 mode, as a fraction
// of a second with a 16-bit numerator and denominator.
std::pair<uint16_t, uint16_t> FrameDelayFraction(int retraces) {
  // A frame's length in ticks over the ticks in a second is the exact delay; dividing both by
  // their greatest common divisor gives the fraction the best chance of fitting 16 bits.
  int64_t num = int64_t{retraces} * kPeriodText;
  int64_t den = kTicksPerSecond;
  const int64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if (num > 65535 || den > 65535) {  // to a tenth of a millisecond, closer than any viewer shows
    // Adding half the divisor rounds to the nearest ten-thousandth. With a retrace of 1/70.086 s,
    // five retraces last 0.07134 s and would come to 713/10000.
    num = (int64_t{retraces} * kPeriodText * 10000 + kTicksPerSecond / 2) / kTicksPerSecond;
    den = 10000;
  }
  // The numerator is kept at 1 or more because APNG takes a zero as a request to show the next
  // frame as fast as possible.
  return {static_cast<uint16_t>(std::max<int64_t>(num, 1)), static_cast<uint16_t>(den)};
}

// Decodes the animations here, then queues a PNG for each frame and one animated PNG for the
// whole. The jobs share the decoded frames through a shared pointer, so the frames are neither
// copied for each job nor lost when this method returns.
void Extraction::Animations() {
  std::vector<uint8_t>& b = files_[2];
  if (!Load(2, b)) return;
  const auto [num, den] = FrameDelayFraction(frame_delay_);
  for (int n = 1; n <= kAnimations; ++n) {
    const int64_t offset = kAnimationOffsetTable[n];
    auto drawn = std::make_shared<DrawnAnimation>(DrawAnimation(b, offset));
    const std::string file = layout::AnimationPath(n);
    // A problem does not end the work on this animation: frames that were decoded in spite of it
    // are still written. Only an animation without any frame is skipped.
    if (!drawn->problem.empty()) Problem(file, "animation " + std::to_string(n) + ": " + drawn->problem);
    if (drawn->frames.empty()) continue;
    const std::string frames_dir = std::string(layout::kAnimations) + "/" + layout::AnimationName(n);
    // The folder is made now because the frame jobs run in no fixed order and each expects it to
    // exist. If it cannot be made, the animated PNG is left out along with the frames.
    if (const std::string why = output_->Directory(frames_dir); !why.empty()) {
      Problem(layout::AnimationPath(n), "its frames' folder " + why);
      continue;
    }
    // Steps over the first byte of the animation to its first frame record, and from there walks
    // the records in step with the decoded frames, so that the manifest can give each frame its
    // own place.
    int64_t at = offset + 1;
    for (size_t f = 0; f < drawn->frames.size(); ++f) {
      const std::string frame_file = layout::FramePath(n, static_cast<int>(f) + 1);
      // The first byte counts 255 and the second is added: 2 and 10 give 520. With the two length
      // bytes themselves, the next record then starts 522 bytes further on.
      const int64_t length = b[static_cast<size_t>(at)] * 255 + b[static_cast<size_t>(at) + 1];
      // The item's own name, not a copy of it: an archive may hold thousands of frames.
      items_.push_back(
          {frame_file, DataFileName(kAnimationFile), at, 2 + length, "animation frame 162x121",
           "frame " + std::to_string(f + 1) + " of animation " + std::to_string(n), [this, i = items_.size(), drawn, f] {
             // Looks the item up by index when the job runs. A reference taken while queueing
             // would dangle as soon as items_ grew and moved its elements. The index is right
             // because it was read just before this item was appended.
             return output_->Picture(items_[i].file, kWindowWidth, kWindowHeight, drawn->frames[f], ReportColours());
           }});
      at += 2 + length;
    }
    bool played = false;
    // Only the first animation_count entries of a scene count as its animations, so the rest of
    // the array is not looked at.
    for (const ReportScene& s : Scenes()) {
      for (int k = 0; k < s.animation_count; ++k) played = played || s.animations[static_cast<size_t>(k)] == n;
    }
    const std::string use = played ? "animation of the report" : "not played by the show";
    items_.push_back({file, DataFileName(kAnimationFile), offset, drawn->end - offset, "animated PNG 162x121", use,
                      // Copied by name: clang 14 cannot capture a structured binding.
                      [this, file, drawn, num = num, den = den] {
                        return output_->Animation(file, kWindowWidth, kWindowHeight, drawn->frames, ReportColours(),
                                                num, den);
                      }});
    animations_.push_back(
        {n, file, layout::FramePath(n, 1), static_cast<int>(drawn->frames.size()), played ? "" : " (not played)"});
  }
}

// Takes the records from a fixed table of offsets and sizes and queues two files for each: the
// bytes as they are in a PCX, and a PNG drawn from them by the job.
void Extraction::LargePictures() {
  std::vector<uint8_t>& b = files_[3];
  if (!Load(3, b)) return;
  for (size_t r = 0; r < kRleRecords.size(); ++r) {
    const RleRecord rec = kRleRecords[r];
    const std::string pcx = layout::LargePath(static_cast<int>(r), ".pcx");
    const std::string png = layout::LargePath(static_cast<int>(r), ".png");
    // Skips this record only. The table gives each record its own place, so one that lies beyond
    // the end says nothing certain about the next, which gets its own test.
    if (static_cast<size_t>(rec.offset) + rec.size > b.size()) {
      Problem(pcx, DataFileName(kRleFile) + " ends at byte " + std::to_string(b.size()) + ", inside record " +
                       std::to_string(r) + " (bytes " + std::to_string(rec.offset) + " to " +
                       std::to_string(rec.offset + rec.size) + ")");
      continue;
    }
    // Overlays are written with one colour index transparent, which lets the page lay them over
    // the closing picture.
    const bool overlay = IsRleOverlay(r);
    const std::string use = r == kRleOpeningRecord ? "opening picture of the VESA path"
                            : r == kRleClosingRecord
                                ? "closing picture of the VESA path"
                                : "credit overlay " + std::to_string(r) + " over the closing picture (" +
                                      std::to_string(kOverlayKeep) + " leaves it)";
    const uint8_t* record = b.data() + rec.offset;
    items_.push_back(
        {pcx, DataFileName(kRleFile), rec.offset, rec.size, "PCX 640x480, the record's bytes", use, [this, pcx, record, rec] {
           return output_->File(pcx, std::span(record, static_cast<size_t>(rec.size)));
         }});
    // Capturing b by reference is fine after this method has returned, because b itself refers to
    // the member files_[3] and not to a local vector.
    items_.push_back(
        {png, DataFileName(kRleFile), rec.offset, rec.size, "picture 640x480", use, [this, png, &b, rec, overlay] {
           // One buffer a thread for the 300 kB pictures, used again for the next.
           static thread_local std::vector<uint8_t> pixels;
           DrawRleRecord(b, static_cast<size_t>(rec.offset) + kRleHeaderBytes, pixels);
           // Here the palette is the last part of the record, unlike the 320x200 pictures, where
           // it comes first.
           const Rgb8Palette colours =
               ShownRlePalette(std::span<const uint8_t, 768>(b.data() + rec.offset + rec.size - kPaletteBytes, 768));
           return output_->Picture(png, kPcxWidth, kPcxHeight, pixels, colours,
                                  overlay ? kOverlayKeep : kNoTransparency);
         }});
    // A fault in the coding only adds a remark to the caption; both files are queued all the same.
    const std::string why = CheckPcxCoding(std::span(record, static_cast<size_t>(rec.size)));
    large_.push_back(
        {png, layout::LargeName(static_cast<int>(r)) + ": " + use + (why.empty() ? "" : " (" + why + ")")});
  }
}

// Queues a copy of each module that can be read, whether or not the library can load it. A module
// it cannot load gets no WAV, and the page gives the reason in place of the song's details.
void Extraction::Modules() {
  for (const layout::ModuleEntry& m : layout::kModules) {
    std::vector<uint8_t>& b = files_[static_cast<size_t>(m.file)];
    if (!Load(m.file, b)) continue;
    const std::string file = layout::ModulePath(m);
    items_.push_back({file, DataFileName(m.file), 0, static_cast<int64_t>(b.size()), "module", m.use,
                      [this, file, &b] { return output_->File(file, b); }});
    ModuleInfo info = ReadModuleInfo(b);
    std::string wav;
#ifdef KOBRIX_HAVE_OPENMPT
    if (options_.wav && info.loaded) {
      wav = layout::ModuleWavPath(m);
      const Ticks length = static_cast<Ticks>(info.seconds * kTicksPerSecond);
      items_.push_back({wav, DataFileName(m.file), 0, static_cast<int64_t>(b.size()), "WAV 44100 Hz stereo",
                        std::string(m.use) + ", once through as kobrix plays it", [this, wav, length, n = m.file] {
                          std::vector<uint8_t> bytes;
                          std::string why;
                          // Rendering starts from the file in the data set and not from the buffer
                          // loaded above. The reason for a failure goes back as the job's result
                          // and ends up in the problem list.
                          if (!RenderModuleWav(dir_ / DataFileName(n), length, "linear", bytes, why)) return why;
                          return output_->File(wav, bytes);
                        }});
    }
#endif
    modules_.push_back({file, wav, m.use, std::move(info), b.size()});
  }
}

// The set's script as report.txt, byte for byte, or the built-in one: pack
// writes a REPORT.TXT only when it differs from the built-in script.
void Extraction::Report() {
  const std::string source = report_.present ? kReportScriptFile : "the built-in script";
  // Lists each error of a refused script as a problem. If the file was read whole it is still
  // copied, so that the script can be looked at; otherwise the method leaves report_text_ empty
  // and queues nothing.
  if (report_.present && !report_.script) {
    for (const ScriptError& e : report_.errors) {
      Problem(layout::kReportPath, std::string(kReportScriptFile) + ", which the show refuses: " + ScriptProblem(e) +
                                       (report_.whole ? " (copied as it is)" : " (not copied)"));
    }
    // A file over the bound or one that cannot be read is not copied in part.
    if (!report_.whole) return;
  }
  report_text_ = report_.present ? report_.bytes : std::string(BuiltInReportText());
  const std::string use = report_.script ? "the report's script: " + std::to_string(Scenes().size()) + " scenes"
                                         : "the report's script (refused by the show)";
  items_.push_back({layout::kReportPath, source, 0, static_cast<int64_t>(report_text_.size()), "report script", use,
                    [this] { return output_->File(layout::kReportPath, TextBytes(report_text_)); }});
}

// Each scene as the show shows it, by a run of the show over the set: the
// first frame of its caption, which a headless run dumps.
void Extraction::DrawScenes() {
  if (!report_.script) return;  // refused: named already, and no scene plays
  // The show runs once for all scenes, and the jobs share the frames it gave. A problem is
  // recorded, but scenes that were drawn before or beside it are still queued.
  auto drawn = std::make_shared<SceneFrames>(DrawSceneFrames(dir_));
  if (!drawn->problem.empty()) Problem(layout::kScenes, drawn->problem);
  for (size_t k = 0; k < drawn->scenes.size(); ++k) {
    const SceneFrame& s = drawn->scenes[k];
    const std::string file = layout::ScenePath(s.scene);
    const std::string source = std::string("the show's run (kobrix --headless --keys ") + kSceneRunKeys + "), frame " +
                               std::to_string(s.frame);
    items_.push_back({file, source, 0, 0, "picture 320x200",
                      "scene " + std::to_string(s.scene) + " as the show shows it", [this, file, drawn, k] {
                        const SceneFrame& f = drawn->scenes[k];
                        return output_->Picture(file, 320, 200, f.pixels,
                                                PaletteTo8(std::span<const uint8_t, 768>(f.colours)));
                      }});
    // SceneList looks this up with its own count of the scenes, which starts at 1, to tell the
    // reader which frame of the run the picture is.
    scene_frames_[s.scene] = s.frame;
  }
}

// Runs the queued jobs, then goes through the items in their own order on this thread. The problem
// list thus has the same order however the threads took turns. One failed file does not stop the
// others.
bool Extraction::WriteJobs() {
  Progress progress("kobrix-data extract", items_.size());
  std::mutex mutex;
  std::atomic<size_t> next{0};
  // PNG coding is most of the time; the files are independent.
  // An output of the caller's own is called from this thread alone.
  const unsigned workers = disk_ ? std::clamp(std::thread::hardware_concurrency(), 1u, 8u) : 1u;
  auto work = [&] {
    // fetch_add gives each index to exactly one thread, so an item needs no lock. A thread stops
    // at its first index past the end: with three items and two workers, next finishes at 5.
    for (size_t i; (i = next.fetch_add(1)) < items_.size();) {
      items_[i].why = items_[i].write();
      items_[i].ok = items_[i].why.empty();
      // Guards the shared progress display only. The slow work above stays outside the lock, or
      // the threads would write one after another.
      std::lock_guard lock(mutex);
      progress.Step();
    }
  };
  std::vector<std::thread> threads;
  // Counts from 1 because this thread is a worker as well; with one worker no thread is started.
  for (unsigned t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  // The joins must come before the loop below, which reads the ok and why that the threads have
  // set.
  for (std::thread& t : threads) t.join();
  bool ok = true;
  for (const Item& item : items_) {
    files_written_ += item.ok;
    if (!item.ok) {
      Problem(item.file, "cannot be written: " + item.why);
      ok = false;
    }
  }
  return ok;
}

// Writes the JSON by hand from the items that were written and the problems found so far. The
// manifest and the page are not items, so neither is listed. It reads ok, so it must come after
// WriteJobs.
std::string Extraction::Manifest() const {
  std::string j = "{\n  \"source\": " + JsonString(dir_.string()) +
                  ",\n  \"frame_delay\": " + std::to_string(frame_delay_) +
                  ",\n  \"speed_class\": " + std::string(1, options_.speed_class) +
                  ",\n  \"mood\": " + std::string(1, options_.mood) + ",\n  \"items\": [\n";
  // Appended piece by piece: a set of thousands of frames has as many lines.
  j.reserve(j.size() + items_.size() * 200);
  // The comma goes in front of each entry but the first one printed. The position in items_ cannot
  // decide this, because failed items are skipped and the first of them may be among those.
  bool first = true;
  for (const Item& item : items_) {
    if (!item.ok) continue;
    j += first ? "" : ",\n";
    first = false;
    j += "    {\"file\": ";
    AppendJsonString(j, item.file);
    j += ", \"source\": ";
    AppendJsonString(j, item.source);
    j += ", \"offset\": ";
    j += std::to_string(item.offset);
    j += ", \"size\": ";
    j += std::to_string(item.size);
    j += ", \"kind\": ";
    AppendJsonString(j, item.kind);
    j += ", \"use\": ";
    AppendJsonString(j, item.use);
    j += '}';
  }
  j += "\n  ],\n  \"problems\": [";
  for (size_t i = 0; i < problems_.size(); ++i) j += (i ? ",\n    " : "\n    ") + JsonString(problems_[i]);
  // Closes an empty list on the same line, which gives "problems": [], and a filled one on a line
  // of its own.
  j += problems_.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return j;
}


// Each scene of the script as the show plays it: its animations, its photo
// and its caption's text.
template <typename Written>
std::string Extraction::SceneList(const Written& ok) const {
  // Without script text there is no section at all. A refused script gets only the sentence that
  // says so, since there are no scenes to list.
  if (report_text_.empty()) return "";
  std::string h =
      "<h2 id=\"scenes\">The report's scenes</h2>\n<p><a href=\"" + std::string(layout::kReportPath) + "\">" + layout::kReportPath +
      "</a>, " +
      (report_.present ? "the set's own " + std::string(kReportScriptFile) : std::string("the built-in script"));
  if (!report_.script) return h + ", is refused by the show (see the problems below).</p>\n";
  h += ": " + std::to_string(Scenes().size()) + " scenes in the order the show plays them.</p>\n";
  int n = 0;
  for (const ReportScene& s : Scenes()) {
    std::string what = s.animation_count == 0 ? "no animation" : "animations";
    for (int k = 0; k < s.animation_count; ++k) what += " " + std::to_string(s.animations[static_cast<size_t>(k)]);
    what += ", photo " + std::to_string(s.photo) + ", box " + std::to_string(s.caption.box) + " at " +
            std::to_string(s.caption.x) + ", " + std::to_string(s.caption.y);
    // Raised before its first use, so scenes count from 1. The id made from it is the target of
    // the links that Index puts under photos and animations, so both must count alike.
    ++n;
    // Titled as its chapter and the trace's part line are, with the note beside.
    h += "<div class=\"scene\" id=\"scene-" + std::to_string(n) + "\"><h3>" + HtmlText(ScenePartTitle(n, s)) +
         (s.note.empty() ? "" : " <small>(" + HtmlText(s.note) + ")</small>") + "</h3>\n<p>" + what + "</p>\n";
    auto picture = [&](const std::string& file, const std::string& alt, int w) {
      // A scene may name a photo or animation that the set lacks or that could not be written; it
      // is left out here, while the line of text above still names it.
      if (!ok(file)) return;
      h += "<figure><img src=\"" + file + "\" width=\"" + std::to_string(w) + "\" height=\"290\" alt=\"" +
           HtmlText(alt) + "\"></figure>";
    };
    // Both tests are needed: the scene may not have been drawn by the run, or its picture may have
    // failed to be written.
    if (const auto drawn = scene_frames_.find(n); drawn != scene_frames_.end() && ok(layout::ScenePath(n))) {
      h += "<figure class=\"shown\"><img src=\"" + layout::ScenePath(n) +
           "\" width=\"640\" height=\"480\" alt=\"scene " + std::to_string(n) +
           " as the show shows it\"><figcaption>As the show shows it: frame " + std::to_string(drawn->second) +
           " of <code>kobrix --headless --keys " + kSceneRunKeys +
           "</code>; <code>kobrix-data preview</code> draws "
           "one scene of a set after an edit</figcaption></figure>";
    }
    for (int k = 0; k < s.animation_count; ++k) {
      const int a = s.animations[static_cast<size_t>(k)];
      picture(layout::AnimationPath(a), "animation " + std::to_string(a), 324);
    }
    picture(layout::PhotoPath(s.photo), "photo " + std::to_string(s.photo), 322);
    std::string text;
    for (const std::string& line : s.text) text += HtmlText(line) + "\n";
    h += "<pre>" + text + "</pre></div>\n";
  }
  return h;
}

// Builds the whole page as one string from what the collecting methods noted. It depends on the ok
// flags, so WriteJobs must have finished. The style and the script are inside the page; pictures
// and sound are linked by paths relative to OUT.
std::string Extraction::Index() const {
  // Holds views of the names in items_, which is not changed while the page is made.
  std::set<std::string_view> written;
  for (const Item& i : items_) {
    if (i.ok) written.insert(i.file);
  }
  auto ok = [&written](const std::string& file) { return written.count(file) > 0; };
  // Which scenes show each photo and animation, linked to the scene.
  std::map<std::string, std::vector<int>> shown_in;
  for (size_t i = 0; i < Scenes().size(); ++i) {
    const ReportScene& sc = Scenes()[i];
    // Keyed by the file's path, the same string the figures carry, so scenes_of can find a
    // figure's scenes without knowing its number. A photo shown in scenes 2 and 5 gets "in scenes
    // 2, 5".
    shown_in[layout::PhotoPath(sc.photo)].push_back(static_cast<int>(i + 1));
    for (int k = 0; k < sc.animation_count; ++k) {
      shown_in[layout::AnimationPath(sc.animations[static_cast<size_t>(k)])].push_back(static_cast<int>(i + 1));
    }
  }
  auto scenes_of = [&](const std::string& file) {
    const auto it = shown_in.find(file);
    // In these cases the page has no scene blocks, and links to them would lead nowhere.
    if (!report_.script || report_text_.empty()) return std::string();
    if (it == shown_in.end()) return std::string();  // its caption says it is not used
    std::string links = it->second.size() == 1 ? "<br>in scene" : "<br>in scenes";
    for (size_t k = 0; k < it->second.size(); ++k) {
      const std::string n = std::to_string(it->second[k]);
      links += (k ? ", " : " ") + std::string("<a href=\"#scene-") + n + "\">" + n + "</a>";
    }
    return links;
  };
  // Escapes the caption, but puts note_html in as it is: that text must already be finished HTML,
  // such as the links from scenes_of.
  auto figure = [](const std::string& file, const std::string& caption, int w, int h, const char* cls,
                   const std::string& note_html = "") {
    return "<figure class=\"" + std::string(cls) + "\"><img src=\"" + file + "\" width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h) + "\" alt=\"" + HtmlText(caption) + "\"><figcaption>" +
           HtmlText(caption) + note_html + "</figcaption></figure>\n";
  };
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>kobrix data set</title>\n"
      "<style>\n"
      "body { background: #111; color: #ddd; font: 15px/1.4 sans-serif; margin: 1em 2em; }\n"
      "h1, h2 { color: #fff; font-weight: normal; }\n"
      "a { color: #9cf; }\n"
      "img { image-rendering: pixelated; display: block; background: #000; }\n"
      "figure { display: inline-block; margin: 0 1em 1em 0; vertical-align: top; }\n"
      "figcaption { font-size: 13px; color: #aaa; max-width: 640px; }\n"
      ".stack { position: relative; width: 640px; height: 480px; }\n"
      ".stack img { position: absolute; left: 0; top: 0; background: none; }\n"
      ".problems { color: #f88; }\n"
      ".scene { border-top: 1px solid #333; padding: 0.5em 0; }\n"
      ".scene figure { margin: 0 0.5em 0 0; }\n"
      ".scene figure.shown { display: block; margin-bottom: 0.5em; }\n"
      ".scene pre { display: inline-block; vertical-align: top; margin: 0 0 0 1em; color: #fff; font-size: 14px; }\n"
      "</style>\n</head>\n<body>\n<h1>kobrix data set</h1>\n<p>Extracted from <code>" +
      HtmlText(dir_.string()) + "</code>. Pictures of 320x200 are shown at 4:3 as the show's screen showed them. " +
      "<a href=\"manifest.json\">manifest.json</a> lists every file with its place in the data.</p>\n";
  h += "<nav><p>Contents:</p>\n<ul>\n";
  const std::pair<const char*, const char*> sections[] = {
      {"pictures-320", "Pictures of the 320x200 path"}, {"background", "Report background"},
      {"scenes", "The report's scenes"},                {"photos", "Photos"},
      {"animations", "Animations"},                     {"pictures-640", "Pictures of the 640x480 path"},
      {"music", "Music"},                               {"problems", "Problems"}};
  for (const auto& [id, title] : sections) {
    // The tests repeat the conditions under which these three sections are written below, and the
    // ids match their headings. A change to one side needs the same change to the other, or the
    // contents will link to nothing.
    const std::string sid = id;
    if ((sid == "background" && background_.file.empty()) || (sid == "scenes" && report_text_.empty()) ||
        (sid == "problems" && problems_.empty())) {
      continue;
    }
    h += "<li><a href=\"#" + sid + "\">" + title + "</a></li>\n";
  }
  h += "</ul></nav>\n";
  h += "<h2 id=\"pictures-320\">Pictures of the 320x200 path</h2>\n";
  for (const PictureShown& p : pictures_) h += figure(p.file, p.caption, 640, 480, "picture");
  if (!background_.file.empty()) {
    h += "<h2 id=\"background\">Report background</h2>\n" + figure(background_.file, background_.caption, 640, 480, "picture");
  }
  h += SceneList(ok);
  h += "<h2 id=\"photos\">Photos</h2>\n<p>In the report palette, as the picture window shows them.</p>\n";
  for (const PictureShown& p : photos_) h += figure(p.file, p.caption, 322, 290, "photo", scenes_of(p.file));
  h += "<h2 id=\"animations\">Animations</h2>\n<p>At speed class " + std::string(1, options_.speed_class) + ", mood " +
       std::string(1, options_.mood) + ": " + std::to_string(frame_delay_) + " retraces of 1/70.086 s a frame.</p>\n";
  for (const AnimationShown& a : animations_) {
    h += figure(a.file, "animation " + std::to_string(a.n) + ": " + std::to_string(a.frames) + " frames" + a.note, 324,
                290, "animation", scenes_of(a.file));
  }
  h += "<h2 id=\"pictures-640\">Pictures of the 640x480 path</h2>\n";
  const std::string closing = layout::LargePath(kRleClosingRecord, ".png");
  for (const PictureShown& p : large_) {
    // An overlay is recognised by being neither the opening nor the closing picture. If the
    // closing picture was not written there is nothing to lay it on, and it is shown alone.
    const bool overlay = p.file != layout::LargePath(kRleOpeningRecord, ".png") && p.file != closing;
    if (overlay && ok(closing)) {
      h += "<figure class=\"large\"><div class=\"stack\"><img src=\"" + closing +
           "\" width=\"640\" height=\"480\" alt=\"closing picture\"><img src=\"" + p.file +
           "\" width=\"640\" height=\"480\" alt=\"" + HtmlText(p.caption) + "\"></div><figcaption>" +
           HtmlText(p.caption) + "</figcaption></figure>\n";
    } else {
      h += figure(p.file, p.caption, 640, 480, "large");
    }
  }
  h += "<h2 id=\"music\">Music</h2>\n<p>Browsers do not play MOD files: open them in a module player";
  h += options_.wav ? ", or play each here as kobrix plays it, once through.</p>\n"
                    : ", or extract with <code>--wav</code> to play each here as kobrix plays it.</p>\n";
  for (const ModuleShown& m : modules_) {
    // Shows the name without its folder: "a/b.mod" becomes "b.mod". For a name without a slash,
    // npos + 1 wraps to 0 and the whole name is kept.
    h += "<div class=\"module\"><h3><a href=\"" + m.file + "\">" + HtmlText(m.file.substr(m.file.find('/') + 1)) +
         "</a></h3>\n<p>" + HtmlText(m.use) + ", " + std::to_string(m.bytes) + " bytes.</p>\n";
    if (!m.wav.empty() && ok(m.wav)) {
      h += "<p><audio controls preload=\"none\" src=\"" + m.wav + "\"></audio> <a href=\"" + m.wav + "\">" +
           HtmlText(m.wav.substr(m.wav.find('/') + 1)) + "</a></p>\n";
    }
    if (m.info.loaded) {
      h += "<p>Title \"" + HtmlText(m.info.title) + "\", " + std::to_string(m.info.channels) + " channels, " +
           ModuleLengthText(m.info.seconds) + ", " + std::to_string(m.info.orders) + " orders, " +
           std::to_string(m.info.patterns) + " patterns (" + HtmlText(m.info.type) +
           "). Samples:</p>\n<ol class=\"samples\">";
      // Only the samples with names, under their own numbers.
      for (size_t k = 0; k < m.info.sample_names.size(); ++k) {
        const std::string& s = m.info.sample_names[k];
        // Catches empty names as well as those of spaces only, as the search finds nothing in
        // either.
        if (s.find_first_not_of(' ') == std::string::npos) continue;
        h += "<li value=\"" + std::to_string(k + 1) + "\">" + HtmlText(s) + "</li>";
      }
      h += "</ol>\n";
    } else {
      h += "<p class=\"problems\">" + HtmlText(m.info.problem) + "</p>\n";
    }
    h += "</div>\n";
  }
  if (!problems_.empty()) {
    h += "<h2 id=\"problems\">Problems</h2>\n<ul class=\"problems\">\n";
    for (const std::string& p : problems_) h += "<li>" + HtmlText(p) + "</li>\n";
    h += "</ul>\n";
  }
  // A picture that does not load says so on the page and in the console.
  h +=
      "<script>\n"
      "addEventListener('load', () => {\n"
      "  const images = [...document.images];\n"
      "  const failed = images.filter(i => !i.complete || i.naturalWidth === 0);\n"
      "  for (const i of failed) {\n"
      "    console.error('failed to load ' + i.getAttribute('src'));\n"
      "    i.insertAdjacentHTML('afterend', '<p class=\"problems\">missing: ' + i.getAttribute('src') + '</p>');\n"
      "  }\n"
      "  console.log('index: ' + (images.length - failed.length) + ' pictures loaded, ' + failed.length + ' failed');\n"
      "});\n"
      "</script>\n";
  return h + "</body>\n</html>\n";
}

// Accepts the prefix, one or more digits and the suffix: "closing-12.png" passes, "closing-.png"
// does not. The length test comes first so that the subtraction for the suffix cannot wrap below
// zero.
bool DigitsBetween(const std::string& name, const std::string& prefix, const std::string& suffix) {
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// Whether rel (relative to OUT) is a name that extract writes for some data set.
bool OurName(const std::string& rel) {
  const size_t slash = rel.find('/');
  // Files directly in OUT are not ours by this test. RemoveLeftovers deals with report.txt by
  // itself, and the manifest and the page are written anew on each run.
  if (slash == std::string::npos) return false;
  const std::string dir = rel.substr(0, slash);
  const std::string name = rel.substr(slash + 1);
  if (dir == layout::kPictures) {
    return name == "opening.png" || DigitsBetween(name, "closing-", ".png") || DigitsBetween(name, "extra-", ".png") ||
           rel == layout::kBackgroundPath || rel == layout::kBackgroundShownPath;
  }
  if (dir == layout::kPhotos) return DigitsBetween(name, "photo-", ".png");
  if (dir == layout::kScenes) return DigitsBetween(name, "scene-", ".png");
  if (dir == layout::kAnimations) {
    const size_t sub = name.find('/');
    if (sub == std::string::npos) return DigitsBetween(name, "animation-", ".png");
    // Adding ".png" to the folder's name lets the same test check it: "animation-3" is tested as
    // "animation-3.png". Anything nested deeper fails, because the part after the slash would not
    // begin with "frame-".
    return DigitsBetween(name.substr(0, sub) + ".png", "animation-", ".png") &&
           DigitsBetween(name.substr(sub + 1), "frame-", ".png");
  }
  // These names come from fixed tables, so they are compared whole and need no pattern.
  for (size_t r = 0; r < kRleRecords.size(); ++r) {
    for (const char* ext : {".pcx", ".png"}) {
      if (rel == layout::LargePath(static_cast<int>(r), ext)) return true;
    }
  }
  for (const layout::ModuleEntry& m : layout::kModules) {
    if (rel == layout::ModulePath(m) || rel == layout::ModuleWavPath(m)) return true;
  }
  return false;
}

// Files of our names that this extraction does not write are left from an
// earlier one, of another data set or before the data was damaged: they go,
// so that pack never takes one for part of this set. Nothing else is touched.
void Extraction::RemoveLeftovers() {
  // The names this run will write. The set is complete only after the collecting methods have
  // queued everything; a name still missing here would have its file removed.
  std::set<std::string> writing;
  for (const Item& item : items_) writing.insert(item.file);
  std::error_code report_ec;
  // Where names differ only in case, OUT's report.txt may be the set's own
  // REPORT.TXT: that is never removed.
  if (!writing.count(layout::kReportPath) &&
      fs::is_regular_file(fs::symlink_status(Out(layout::kReportPath), report_ec)) &&
      !fs::equivalent(Out(layout::kReportPath), dir_ / kReportScriptFile, report_ec)) {
    // If the data set has no script file of its own, the comparison above finds no match, and an
    // old report.txt is removed.
    fs::remove(Out(layout::kReportPath), report_ec);
  }
  for (const char* sub :
       {layout::kPictures, layout::kPhotos, layout::kAnimations, layout::kLarge, layout::kMusic, layout::kScenes}) {
    std::error_code ec;
    // The forms with an error code end the walk on an error where the others would throw.
    for (fs::recursive_directory_iterator it(out_ / sub, ec), end; !ec && it != end; it.increment(ec)) {
      // Goes one level down, into the folders that hold an animation's frames, and no further.
      if (it.depth() > 0) it.disable_recursion_pending();
      std::error_code type_ec;
      // is_regular_file follows links, so a link to a file has to be ruled out separately.
      if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
      const std::string rel = std::string(sub) + "/" + it->path().lexically_relative(out_ / sub).generic_string();
      if (OurName(rel) && !writing.count(rel)) fs::remove(it->path(), type_ec);
    }
  }
}

// The order of the steps matters. The frame delay and the script come first because the collecting
// methods read them; leftovers go once everything is queued; the manifest and the page come last
// because they tell what was written. Returns true only when no problem at all was recorded, so
// false can still mean that most files are there.
bool Extraction::Run(std::vector<std::string>& problems) {
  frame_delay_ = MenuFrameDelay(options_.speed_class, options_.mood);
  for (const char* sub :
       {layout::kPictures, layout::kPhotos, layout::kAnimations, layout::kLarge, layout::kMusic, layout::kScenes}) {
    // Without one of the main folders nothing else is tried. The reason goes straight into the
    // caller's list, because problems_ is copied there only at the end.
    if (const std::string why = output_->Directory(sub); !why.empty()) {
      problems.push_back(PathText(out_ / sub) + ": " + why);
      return false;
    }
  }
  report_ = ReadReportFile(dir_);
  Pictures();
  Background();
  Photos();
  Animations();
  LargePictures();
  Modules();
  Report();
  DrawScenes();
  // An output of the caller's own need not keep its files in OUT, so nothing is removed there.
  if (disk_) RemoveLeftovers();
  // The result can be ignored, because each failed write has already been added to problems_.
  WriteJobs();
  // The manifest lists the problems so far, the page all of them.
  if (const std::string why = output_->File("manifest.json", TextBytes(Manifest())); !why.empty()) {
    Problem("manifest.json", "cannot be written: " + why);
  } else {
    ++files_written_;
  }
  if (const std::string why = output_->File("index.html", TextBytes(Index())); !why.empty()) {
    Problem("index.html", "cannot be written: " + why);
  } else {
    ++files_written_;
  }
  // Replaces whatever the caller's list held before.
  problems = problems_;
  return problems_.empty();
}

}  // namespace

// Returns the first name of the layout that OUT already holds, or "" when it holds none.
// symlink_status makes a link with a missing target count as held, and so does a name whose state
// cannot be read, since only a clear "not found" lets it pass.
std::string HeldLayoutName(const fs::path& out) {
  for (const char* name : {layout::kReportPath, "index.html", "manifest.json", layout::kPictures, layout::kPhotos,
                           layout::kAnimations, layout::kLarge, layout::kMusic, layout::kScenes}) {
    std::error_code ec;
    if (fs::symlink_status(out / name, ec).type() != fs::file_type::not_found) return name;
  }
  return "";
}

bool Extract(const fs::path& dir, const fs::path& out, const ExtractOptions& options,
             std::vector<std::string>& problems, size_t* files_written) {
  Extraction e(dir, out, options);
  const bool ok = e.Run(problems);
  // Filled in on failure too, as files may have been written before or in spite of a problem. The
  // pointer may be null.
  if (files_written) *files_written = e.files_written();
  return ok;
}

}  // namespace kobrix::data
