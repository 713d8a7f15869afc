// The containers a capture writes, one row each, and the capture's defaults.
// The rows are data only, so the command line checks --capture and --crf
// without FFmpeg; host/capture reads the same rows for the muxer, the
// encoders and the subtitle stream, and sets up each codec named here.
// Adding a container is a row here and, for a codec not yet named, its set-up
// in host/capture/encoder.cpp (video, sound) or text_streams.cpp (subtitles).
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/cli/values.h"

namespace kobrix {

// What a capture is unless --capture-size and --crf say otherwise.
inline constexpr int kDefaultCaptureWidth = 1440;
inline constexpr int kDefaultCaptureHeight = 1080;
inline constexpr int kDefaultCaptureCrf = 18;

enum class CaptureContainer { Mp4, Mkv };
enum class CaptureVideoCodec { H264, Ffv1 };
enum class CaptureAudioCodec { Aac, Flac };
enum class CaptureSubtitleCodec { MovText, SubRip };

struct CaptureContainerFormat {
  CaptureContainer container;
  const char* extension;  // in lower case; the file name's is matched in any case
  const char* muxer;      // FFmpeg's name for it
  // The muxer's options for the header, "key=value" separated by ':'.
  const char* muxer_options;
  CaptureVideoCodec video;
  CaptureAudioCodec audio;
  CaptureSubtitleCodec subtitles;
  // The picture is lossless: --crf is refused, as it has nothing to set.
  bool lossless;
  // The capture's peak memory for each output pixel, beside a base that all
  // share (EstimatedCapturePeak, measured in docs/performance.md).
  unsigned peak_bytes_per_pixel;
  // The muxer marks a file's only text track enabled, which players take
  // for "on by default", and writes its chapter track as English subtitles:
  // the finished file's flag is cleared and the chapter track made "und".
  bool mends_text_tracks;
  // The chapters that the container's chapter list holds at most (MP4's
  // chpl counts them in a byte; FFmpeg writes the first 255 there and all
  // of them into the chapter track); 0: any number.
  unsigned chapter_list_limit;
  // Its part of --capture's help.
  const char* help;
};

// The first is the container of a CaptureFormat that names none.
inline constexpr CaptureContainerFormat kCaptureContainers[] = {
    // The index at the front, so a browser plays while it downloads; no edit
    // list, which not every player honours. x264 holds more frames than FFV1
    // but a quarter of the bytes for each.
    {CaptureContainer::Mp4, ".mp4", "mp4", "movflags=+faststart:use_editlist=0", CaptureVideoCodec::H264,
     CaptureAudioCodec::Aac, CaptureSubtitleCodec::MovText, false, 120, true, 255, "FILE.mp4: H.264 and AAC, to share"},
    {CaptureContainer::Mkv, ".mkv", "matroska", "", CaptureVideoCodec::Ffv1, CaptureAudioCodec::Flac,
     CaptureSubtitleCodec::SubRip, true, 160, false, 0, "FILE.mkv: lossless FFV1 (RGB) and FLAC, to archive"},
};

// The row of a container.
constexpr const CaptureContainerFormat& ContainerFormat(CaptureContainer container) {
  for (const CaptureContainerFormat& f : kCaptureContainers) {
    if (f.container == container) return f;
  }
  return kCaptureContainers[0];
}

// The row for a file name's extension (.mp4, .MKV, ...); nullptr for none.
inline const CaptureContainerFormat* ContainerFormatFor(const std::filesystem::path& file) {
  const std::string ext = LowerExtension(file);
  for (const CaptureContainerFormat& f : kCaptureContainers) {
    if (ext == f.extension) return &f;
  }
  return nullptr;
}

// The extensions of the rows that pass keep(row), as a list: ".mp4 or .mkv".
template <typename Keep>
std::string CaptureExtensions(Keep keep, const char* last_joint = " or ") {
  std::string list, last;
  for (const CaptureContainerFormat& f : kCaptureContainers) {
    if (!keep(f)) continue;
    if (!last.empty()) list += (list.empty() ? "" : ", ") + last;
    last = f.extension;
  }
  return list.empty() ? last : list + last_joint + last;
}
inline std::string CaptureExtensions() {
  return CaptureExtensions([](const CaptureContainerFormat&) { return true; });
}

namespace capture_formats_detail {
inline constexpr std::string_view kHelpJoint = "; ";
constexpr size_t HelpSize() {
  size_t n = 0;
  for (const CaptureContainerFormat& f : kCaptureContainers) n += std::string_view(f.help).size() + kHelpJoint.size();
  return n - kHelpJoint.size() + 1;
}
}  // namespace capture_formats_detail

// --capture's help: the rows' parts joined with "; ", NUL-terminated.
inline constexpr auto kCaptureHelp = [] {
  std::array<char, capture_formats_detail::HelpSize()> text{};
  size_t at = 0;
  for (const CaptureContainerFormat& f : kCaptureContainers) {
    if (at > 0) {
      for (char c : capture_formats_detail::kHelpJoint) text[at++] = c;
    }
    for (char c : std::string_view(f.help)) text[at++] = c;
  }
  return text;
}();

}  // namespace kobrix
