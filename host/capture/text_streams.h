// The capture's chapters and its subtitle stream, from the show's parts and
// captions (host/run/show_text.h). The subtitles are mov_text in MP4 (the one
// text format MP4 players read) and SubRip in Matroska (plain text lines,
// what the --subtitles file holds, read by every Matroska player); the
// captions have no styling for ASS to carry. The stream is off by default,
// its language "und", its times in milliseconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/capture_formats.h"
#include "host/run/show_text.h"

struct AVFormatContext;
struct AVStream;

namespace kobrix {

// Adds the subtitle stream; before the file's header is written.
AVStream* AddSubtitleStream(AVFormatContext* mux, CaptureSubtitleCodec codec, int width, int height);
// One cue as a packet of that stream; a negative AVERROR on failure.
int WriteCue(AVFormatContext* mux, AVStream* stream, CaptureSubtitleCodec codec, const Cue& cue);
// One chapter per part, each up to the next and the last up to end (ticks);
// before the trailer. The first starts at 0, where the video starts.
int AddChapters(AVFormatContext* mux, const std::vector<Chapter>& chapters, Ticks end);

// FFmpeg's MP4 muxer marks the only text track of a file enabled, which
// players take for "on by default", and writes its chapter track as English
// subtitles; this clears that flag in the complete file's track headers and
// makes the chapter track "und", named "Chapters". False when the file cannot
// be read or written.
bool MendTextTracks(const std::filesystem::path& mp4);

}  // namespace kobrix
