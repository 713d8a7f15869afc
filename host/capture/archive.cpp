/*
 * Plays the same run twice through CaptureOnce, first for a lossless master and then for an upload
 * copy, and gathers both with music, checksums, a manifest and a README in one directory. Make
 * drives it all inside a hidden work directory beside the target, which is renamed into place as
 * the last step, so a run that fails or is interrupted leaves no half-made archive. The master's
 * pass yields the music plan from which the music file, the loudness and the run's length are
 * derived. The manifest and README are built from members filled along the way, so they come after
 * the hashing, and the checksum list comes after them. Helpers report failure as a non-empty
 * string or an empty hash, which Make turns into a message and exit code 2.
 */
#include "host/capture/archive.h"

#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "assets/data_files.h"
#include "display/path_text.h"
#include "host/capture/checksums.h"
#include "host/capture/encoder.h"
#include "host/capture/pass.h"
#include "host/music/loudness.h"
#include "host/music/wav.h"
#include "host/platform/output_file.h"
#include "host/platform/system.h"
#include "host/run/end_signal.h"
#include "show/report_script.h"

namespace kobrix {
namespace {

namespace fs = std::filesystem;

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Unsigned, because as a signed char a UTF-8 byte of 0x80 or more would be negative and fall
  // into the control character branch.
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A JSON list of strings, one to a line at the given indent.
std::string JsonList(const std::vector<std::string>& items, const std::string& indent) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    // The comma is left off the last item, as JSON allows none before the closing bracket.
    out += indent + "  " + JsonString(items[i]) + (i + 1 < items.size() ? ",\n" : "\n");
  }
  return out + indent + "]";
}

// The text as a whole file; "" or why not.
std::string WriteText(const fs::path& file, const std::string& text) {
  platform::OutputFile out;
  if (std::string why = out.Open(file); !why.empty()) return why;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (std::string why = out.Write({bytes, text.size()}); !why.empty()) {
    out.Abandon();
    return why;
  }
  // Commit can fail too, and its message goes to the caller in the same way as those of Open and
  // Write.
  return out.Commit();
}

// The show's music once more, from what the master's run heard, as the
// master's sound is (48 kHz, the same volume).
std::string WriteMusic(const fs::path& file, const RunOptions& run, const MusicPlan& plan) {
  WavMusic wav(run.interpolation, kCaptureSampleRate);
  wav.SetVolume(run.volume);
  std::string error;
  if (!wav.Open(file, error)) return error;
  // The show is not run again: the recorded plan is played into the WAV writer, with the run's own
  // interpolation and volume.
  PlayPlan(plan, wav);
  // Finish reports through error, which is returned either way, so "" means success here as in
  // WriteText.
  wav.Finish(plan.end, error);
  return error;
}

// Describes an input file as well as an archive file. Only the archive's files set `what`, and it
// points at string literals, so nothing has to own it.
struct HashedFile {
  std::string name;
  std::string sha256;
  uintmax_t bytes = 0;
  const char* what = "";
};

// A directory that holds nothing, or none: where the archive may go.
std::string CheckTarget(const fs::path& dir) {
  std::error_code ec;
  const fs::file_status st = fs::status(dir, ec);
  // A path that does not exist is fine: the final rename creates it.
  if (!fs::exists(st)) return "";
  if (!fs::is_directory(st)) return "it is not a directory";
  // is_empty gives false on an error as well as for a directory with files, and ec tells the two
  // apart for the message.
  if (!fs::is_empty(dir, ec))
    return ec ? ec.message() : "it holds files; the archive goes into a new or empty directory";
  return "";
}

// Keeps references to the caller's options and a view of its arguments, so those must outlive it;
// RunArchive builds it and calls Make once within their scope. A non-empty work_ means there is a
// partial directory to remove.
class Archive {
 public:
  Archive(const RunOptions& run, const HeadlessOptions& outputs, const CaptureOptions& capture,
          std::span<const std::string> arguments, const char* version)
      : run_(run), outputs_(outputs), capture_(capture), arguments_(arguments), version_(version) {}
  // Runs on each way out of Make, exceptions included. The error_code form is used so that a
  // failed removal does not throw from a destructor.
  ~Archive() {
    if (!work_.empty()) {
      std::error_code ec;
      fs::remove_all(work_, ec);
    }
  }
  int Make();

 private:
  // Returns 2 after printing, so a failing step can leave Make with a single return statement.
  int Fail(const std::string& why) {
    std::fprintf(stderr, "kobrix: --archive %s: %s\n", PathText(dir_).c_str(), why.c_str());
    return 2;
  }
  int Pass(const char* file, bool master, CapturePass& pass);
  std::string Manifest() const;
  std::string LoudnessJson() const;
  std::string LoudnessText() const;
  std::string Readme() const;

  const RunOptions& run_;
  const HeadlessOptions& outputs_;
  const CaptureOptions& capture_;
  std::span<const std::string> arguments_;
  const char* version_;
  fs::path dir_, work_;
  int width_ = kArchiveWidth, height_ = kArchiveHeight;
  int exit_code_ = 0;  // the show's
  Loudness loudness_;  // the master's sound
  LoudnessGain upload_gain_;
  MusicPlan plan_;
  std::vector<HashedFile> data_, written_;
  FrameChecksums frames_;
};

// Sets up one capture into the work directory and runs it. It works on copies of the options, so
// what the master's pass changes does not reach the upload's.
int Archive::Pass(const char* file, bool master, CapturePass& pass) {
  RunOptions run = run_;
  HeadlessOptions outputs;
  CaptureOptions capture = capture_;
  capture.archive_dir.clear();
  capture.capture_file = work_ / file;
  capture.capture_width = width_;
  capture.capture_height = height_;
  if (master) {
    // The trace goes into the archive in place of any path given on the command line, and so do
    // the subtitles and chapters below.
    run.trace_file = work_ / kArchiveTrace;
    // Other outputs the user asked for are made in the master's pass only. The upload's pass
    // starts from default outputs, so they are not written twice.
    outputs = outputs_;
    outputs.subtitles_file = work_ / kArchiveCaptions;
    outputs.chapters_file = work_ / kArchiveChapters;
    // 0 asks for no constant rate: in the master each frame keeps its own time, while the upload
    // below gets kArchiveFps frames a second.
    capture.fps_num = 0;
    run.loudness.reset();  // the master is the show's sound as it is
  } else {
    // Without this the second pass would write its trace over the file the user named.
    // run.loudness stays set here, so a requested loudness applies to the upload alone.
    run.trace_file.clear();
    capture.fps_num = kArchiveFps;
    capture.fps_den = 1;
    pass.show_output = false;
  }
  if (platform::StderrIsTerminal()) std::fprintf(stderr, "archive: %s\n", file);
  return CaptureOnce(run, outputs, capture, pass);
}

int Archive::Make() {
  dir_ = capture_.archive_dir.lexically_normal();
  // A trailing slash leaves an empty file name: "captures/run1/" becomes "captures/run1".
  // Otherwise the work directory would get no name from DIR and would lie inside it instead of
  // beside it.
  if (!dir_.has_filename()) dir_ = dir_.parent_path();
  if (const std::string why = CheckTarget(dir_); !why.empty()) return Fail(why);
  // An archive is of a show with its data: a set without them would record only the notice that they are missing.
  for (int n = 1; n <= kDataFileCount; ++n) {
    std::error_code missing;
    if (!fs::is_regular_file(run_.data_dir / DataFileName(n), missing)) {
      return Fail("no data set in " + PathText(run_.data_dir) + " (" + DataFileName(n) + " is not there)");
    }
  }
  if (capture_.capture_size_given) {
    width_ = capture_.capture_width;
    height_ = capture_.capture_height;
  }
  // Beside DIR, so that it takes DIR's place by a rename.
  std::error_code ec;
  // For captures/run1 and process 4711 this is captures/.run1.partial-4711. The shared parent
  // keeps the later rename within one directory, and the process number keeps simultaneous runs
  // apart.
  const fs::path work = dir_.parent_path() / ("." + PathText(dir_.filename()) + ".partial-" + std::to_string(getpid()));
  // create_directory returns false without an error when the directory exists. That is refused
  // too, since the destructor would later delete files this run did not make.
  if (!fs::create_directory(work, ec) || ec) {
    return Fail("cannot make " + PathText(work) + ": " + (ec ? ec.message() : "it is there already"));
  }
  // Set only once the directory has been made, because from here on the destructor removes it.
  work_ = work;

  // A run that ended as the show ends, or where its key script ran dry (as
  // a capture does, with its exit code), is the record of that run; one
  // ended by a signal, or whose files could not all be written, leaves nothing.
  CapturePass master;
  exit_code_ = Pass(kArchiveMaster, true, master);
  // A show that ended with 0 still gives 2 when its files are incomplete or a signal came, so that
  // a missing archive does not look like success.
  if (!master.written || EndSignal()) return exit_code_ ? exit_code_ : 2;
  // Taken from the master, so the music file, the loudness and the stated length all describe the
  // same run.
  plan_ = master.plan;
  CapturePass upload;
  const int upload_code = Pass(kArchiveUpload, false, upload);
  if (!upload.written || EndSignal()) return upload_code ? upload_code : 2;
  if (const std::string why = WriteMusic(work_ / kArchiveMusic, run_, plan_); !why.empty()) return Fail(why);

  std::string error;
  upload_gain_ = upload.gain;
  // Without a meter in this build, loudness_ keeps its defaults. LoudnessJson and LoudnessText ask
  // CanMeasureLoudness themselves and do not print those.
  if (CanMeasureLoudness() &&
      !MeasureLoudness(plan_, run_.interpolation, kCaptureSampleRate, run_.volume, 1.0, loudness_, error)) {
    return Fail(error);
  }
  if (!FrameMd5(work_ / kArchiveMaster, frames_, error)) return Fail(error);
  std::string frame_lines;
  // Stream 0 is the video and 1 the audio, each line "stream, hash" with all the video first. The
  // README's check command produces this same text for cmp, so the two must change together.
  for (const std::string& h : frames_.video) frame_lines += "0, " + h + "\n";
  for (const std::string& h : frames_.audio) frame_lines += "1, " + h + "\n";
  if (const std::string why = WriteText(work_ / kArchiveFrameMd5, frame_lines); !why.empty()) {
    return Fail("cannot write " + std::string(kArchiveFrameMd5) + ": " + why);
  }

  // What the show read: the data files, and the set's own script of the report when it has one.
  std::vector<std::string> inputs;
  for (int n = 1; n <= kDataFileCount; ++n) inputs.push_back(DataFileName(n));
  // The script is optional: listed here only when the set has one, and its presence in data_ is
  // what the manifest reports.
  if (fs::is_regular_file(run_.data_dir / kReportScriptFile, ec)) inputs.push_back(kReportScriptFile);
  for (const std::string& name : inputs) {
    const fs::path file = run_.data_dir / name;
    if (!fs::is_regular_file(file, ec)) continue;
    HashedFile h{name, FileSha256(file, error), fs::file_size(file, ec)};
    // An empty hash is FileSha256's sign of failure, with the reason in error.
    if (h.sha256.empty()) return Fail(error);
    data_.push_back(h);
  }
  // This order is the order of the files in the manifest, the README and the checksum list.
  const std::pair<const char*, const char*> outputs[] = {
      {kArchiveMaster, "the master: lossless FFV1 (RGB) and FLAC, each frame at its own time, chapters, subtitles"},
      {kArchiveUpload, "to upload: H.264 and AAC at a constant 60 frames a second, chapters, subtitles"},
      {kArchiveTrace, "the run's trace: modes, frames with checksums, keys, music (docs/trace.md)"},
      {kArchiveCaptions, "the captions as SubRip subtitles"},
      {kArchiveChapters, "each part's start: HH:MM:SS.mmm title"},
      {kArchiveMusic, "the music as the master has it: 16-bit stereo at 48000 Hz"},
      {kArchiveFrameMd5, "the master's per-frame MD5s, as ffmpeg -f framemd5 gives them (stream, hash)"}};
  for (const auto& [name, what] : outputs) {
    HashedFile h{name, FileSha256(work_ / name, error), fs::file_size(work_ / name, ec), what};
    if (h.sha256.empty()) return Fail(error);
    written_.push_back(h);
  }
  // Both texts list the files in written_, so they can be built only now. They are not added to
  // it, as neither could contain its own checksum.
  for (const auto& [name, text] :
       {std::pair<const char*, std::string>{kArchiveManifest, Manifest()}, {kArchiveReadme, Readme()}}) {
    if (const std::string why = WriteText(work_ / name, text); !why.empty()) {
      return Fail("cannot write " + std::string(name) + ": " + why);
    }
  }
  std::string sums;
  // Hash, two spaces and a bare name is what sha256sum -c reads, and bare names let the check run
  // inside a copy anywhere. The list does not include itself.
  for (const HashedFile& f : written_) sums += f.sha256 + "  " + f.name + "\n";
  for (const char* name : {kArchiveManifest, kArchiveReadme}) {
    const std::string sha = FileSha256(work_ / name, error);
    if (sha.empty()) return Fail(error);
    sums += sha + "  " + name + "\n";
  }
  if (const std::string why = WriteText(work_ / kArchiveSums, sums); !why.empty()) {
    return Fail("cannot write " + std::string(kArchiveSums) + ": " + why);
  }
  // Ctrl+C while the files were hashed: as during the runs, nothing is left.
  if (const int sig = EndSignal()) {
    std::fprintf(stderr, "kobrix: --archive %s: interrupted; nothing written\n", PathText(dir_).c_str());
    return 128 + sig;
  }
  // An empty DIR gives way to the finished archive; one that is no longer empty stays as it is.
  if (fs::exists(dir_, ec) && !fs::remove(dir_, ec)) {
    return Fail(ec ? ec.message() : "it holds files now; the archive goes into a new or empty directory");
  }
  fs::rename(work_, dir_, ec);
  if (ec) return Fail("cannot put the archive in place: " + ec.message());
  // The finished archive no longer belongs to the destructor. When the rename fails, work_ is
  // still set and the partial directory goes.
  work_.clear();
  // The show's own code, which need not be 0 even though the archive is complete.
  return exit_code_;
}

std::string Archive::Manifest() const {
  std::string keys;
  // The value is the next argument in this form. The bound i + 1 < size keeps a final "--keys"
  // from reading past the end, and with several the last one wins.
  for (size_t i = 0; i + 1 < arguments_.size(); ++i) {
    if (arguments_[i] == "--keys") keys = arguments_[i + 1];
  }
  for (const std::string& a : arguments_) {
    // 7 is the length of "--keys=", so "--keys=2,2,1" gives "2,2,1".
    if (a.starts_with("--keys=")) keys = a.substr(7);
  }
  const auto files = [](const std::vector<HashedFile>& list) {
    std::string out = "[\n";
    for (size_t i = 0; i < list.size(); ++i) {
      out += "    {\"name\": " + JsonString(list[i].name) + ", \"bytes\": " + std::to_string(list[i].bytes) +
             ", \"sha256\": " + JsonString(list[i].sha256) + "}" + (i + 1 < list.size() ? ",\n" : "\n");
    }
    return out + "  ]";
  };
  char length[32];
  // plan_.end counts ticks; dividing as double keeps the fraction of a second.
  std::snprintf(length, sizeof length, "%.6f", static_cast<double>(plan_.end) / kTicksPerSecond);
  const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
  std::string m = "{\n";
  m += "  \"kobrix\": " + JsonString(version_) + ",\n";
  m += "  \"arguments\": " + JsonList({arguments_.begin(), arguments_.end()}, "  ") + ",\n";
  m += "  \"keys\": " + JsonString(keys) + ",\n";
  m += "  \"exit_code\": " + std::to_string(exit_code_) + ",\n";
  m += "  \"length_seconds\": " + std::string(length) + ",\n";
  // Relies on data_ being filled: the script is in it only when the data directory had one.
  m += "  \"report_script\": " +
       JsonString(
           std::any_of(data_.begin(), data_.end(), [](const HashedFile& f) { return f.name == kReportScriptFile; })
               ? kReportScriptFile
               : "built in") +
       ",\n";
  m += "  \"data\": " + files(data_) + ",\n";
  m += "  \"files\": " + files(written_) + ",\n";
  m += "  \"master\": {\"file\": " + JsonString(kArchiveMaster) + ", \"size\": " + JsonString(size) +
       ", \"video\": \"FFV1\", \"audio\": \"FLAC, 48000 Hz, stereo\"},\n";
  m += "  \"upload\": {\"file\": " + JsonString(kArchiveUpload) + ", \"size\": " + JsonString(size) +
       ", \"frame_rate\": \"60/1\", \"video\": \"H.264\", \"crf\": " + std::to_string(capture_.crf) +
       ", \"audio\": \"AAC, 48000 Hz, stereo\"},\n";
  // LoudnessJson returns a finished JSON value, an object or null, so it goes in without
  // JsonString.
  m += "  \"loudness\": " + LoudnessJson() + ",\n";
  m += "  \"framemd5\": {\n";
  m += "    \"command\": \"ffmpeg -i master.mkv -map 0:v:0 -map 0:a:0 -fps_mode passthrough -f framemd5 -\",\n";
  m += "    \"video_format\": " + JsonString(frames_.video_format) + ",\n";
  m += "    \"video\": " + JsonList(frames_.video, "    ") + ",\n";
  m += "    \"audio_format\": " + JsonString(frames_.audio_format) + ",\n";
  m += "    \"audio\": " + JsonList(frames_.audio, "    ") + "\n";
  m += "  }\n";
  m += "}\n";
  return m;
}

// JSON has no infinities: a silent sound's loudness and peak are null.
std::string Number(double v) {
  // Catches NaN as well as both infinities.
  if (!std::isfinite(v)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

std::string Archive::LoudnessJson() const {
  if (!CanMeasureLoudness()) return "null";
  std::string j = "{\"standard\": \"EBU R128\", \"master\": {\"integrated_lufs\": " + Number(loudness_.integrated) +
                  ", \"range_lu\": " + Number(loudness_.range) +
                  ", \"true_peak_dbtp\": " + Number(loudness_.true_peak) + "}";
  // The upload's figures are computed, not measured. A gain shifts integrated loudness and peak by
  // the same number of decibels: -20.00 LUFS with a gain of 4.00 dB gives -16.00. The range does
  // not change with it and is not repeated.
  if (run_.loudness) {
    j += ", \"upload\": {\"target_lufs\": " + Number(*run_.loudness) + ", \"gain_db\": " + Number(upload_gain_.db) +
         ", \"integrated_lufs\": " + Number(loudness_.integrated + upload_gain_.db) +
         ", \"true_peak_dbtp\": " + Number(loudness_.true_peak + upload_gain_.db) +
         ", \"held_by_true_peak\": " + (upload_gain_.capped ? "true" : "false") + "}";
  }
  return j + "}";
}

std::string Archive::LoudnessText() const {
  if (!CanMeasureLoudness()) return "The loudness was not measured (this build has no EBU R128 meter).\n";
  std::string t = "The sound measures " + DecibelText(loudness_.integrated, "LUFS") +
                  " integrated, a loudness range of " + DecibelText(loudness_.range, "LU") + " and a true peak of " +
                  DecibelText(loudness_.true_peak, "dBTP") +
                  " (EBU R128), in master.mkv and music.wav as the show plays it";
  if (run_.loudness) {
    // The word carries the sign, so the number is printed without it: a gain of -3 dB reads as
    // lowered by 3 dB.
    t += "; upload.mp4 is " + std::string(upload_gain_.db >= 0 ? "raised" : "lowered") + " by " +
         DecibelText(std::fabs(upload_gain_.db), "dB") + " to " +
         DecibelText(loudness_.integrated + upload_gain_.db, "LUFS") +
         " (asked: " + DecibelText(*run_.loudness, "LUFS") + ")" +
         (upload_gain_.capped ? ", held there by its true peak of " + DecibelText(kLoudnessPeakCeiling, "dBTP") : "");
  }
  return t + ".\n\n";
}

std::string Archive::Readme() const {
  std::string command;
  for (const std::string& a : arguments_) {
    // Arguments with blanks or the listed shell characters are put in single quotes, so that "my
    // show" stays one argument when the line is pasted. An empty one needs them too, or it would
    // vanish from the command.
    const bool plain = !a.empty() && a.find_first_of(" \t\n'\"\\$`*?;&|<>()") == std::string::npos;
    command += (command.empty() ? "" : " ") + (plain ? a : "'" + a + "'");
  }
  std::string r;
  r += "One run of kobrix " + std::string(version_) + ", the show played on its virtual clock, made by\n\n";
  r += "    " + command + "\n\n";
  char length[64];
  std::snprintf(length, sizeof length, "The run lasts %.3f s and ends with exit code %d. ",
                static_cast<double>(plan_.end) / kTicksPerSecond, exit_code_);
  r += length;
  r += "Both videos show its every frame at " + std::to_string(width_) + "x" + std::to_string(height_) +
       " (the pictures are 4:3), with the parts as chapters and the captions as subtitles.\n\n";
  r += LoudnessText();
  r += "The files (their SHA-256 in SHA256SUMS and manifest.json):\n\n";
  for (const HashedFile& f : written_) {
    char line[256];
    // Names are padded to 14 columns so that the descriptions line up, also with the two lines
    // written by hand below. snprintf cuts a line that is too long instead of overrunning the
    // buffer.
    std::snprintf(line, sizeof line, "  %-14s %s\n", f.name.c_str(), f.what);
    r += line;
  }
  // These two are not in written_, so the loop above does not list them.
  r += "  manifest.json  all of this for programs: the version, the command, the checksums\n";
  r += "  SHA256SUMS     the SHA-256 of each file here\n\n";
  r += "The data files the show read, from " + PathText(run_.data_dir) + ":\n\n";
  for (const HashedFile& f : data_) r += "  " + f.sha256 + "  " + f.name + "\n";
  r += "\nTo check a copy, in this directory:\n\n";
  r += "    sha256sum -c SHA256SUMS\n\n";
  r += "and, that the master decodes to the frames and sound it was made with (ffmpeg alone):\n\n";
  // grep drops ffmpeg's header lines, awk keeps the stream number and the hash, and the stable
  // sort puts stream 0 first with the frames still in order. The file names are spelled out here,
  // so they must follow kArchiveMaster and kArchiveFrameMd5 if those change.
  r += "    ffmpeg -v error -i master.mkv -map 0:v:0 -map 0:a:0 -fps_mode passthrough -f framemd5 - |\n";
  r += "      grep -v '^#' | awk -F', *' '{print $1 \", \" $NF}' | sort -s -t, -k1,1n | cmp - framemd5.txt\n";
  return r;
}

}  // namespace

int RunArchive(const RunOptions& run, const HeadlessOptions& outputs, const CaptureOptions& capture,
               std::span<const std::string> arguments, const char* version) {
  try {
    // Declared inside the try block, so an exception destroys it, and with it the partial
    // directory, before the message is printed.
    Archive archive(run, outputs, capture, arguments, version);
    return archive.Make();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "kobrix: --archive %s: %s\n", PathText(capture.archive_dir).c_str(), e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kobrix: --archive %s: out of memory\n", PathText(capture.archive_dir).c_str());
  }
  return 2;
}

}  // namespace kobrix
