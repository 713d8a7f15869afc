// kobrix --archive DIR: the whole record of one run of the show, for an
// archive that keeps it and checks copies of it without kobrix. The show is
// run twice on the virtual clock (it is the same run: the same keys, clock
// and data), once into the lossless master with the trace, the captions and
// the chapters, once into the copy to upload; the music is written once more
// as a WAV file from what the first run heard. Then every file is hashed and
// the manifest and the README are written. The files are made in a hidden
// directory beside DIR, which takes DIR's place once all are there: an
// archive that fails leaves nothing.
#pragma once

#include <span>
#include <string>

#include "host/cli/options.h"

namespace kobrix {

// The archive's files, in the order the README lists them.
inline constexpr const char* kArchiveMaster = "master.mkv";
inline constexpr const char* kArchiveUpload = "upload.mp4";
inline constexpr const char* kArchiveTrace = "trace.txt";
inline constexpr const char* kArchiveCaptions = "captions.srt";
inline constexpr const char* kArchiveChapters = "chapters.txt";
inline constexpr const char* kArchiveMusic = "music.wav";
inline constexpr const char* kArchiveFrameMd5 = "framemd5.txt";
inline constexpr const char* kArchiveManifest = "manifest.json";
inline constexpr const char* kArchiveReadme = "README.txt";
inline constexpr const char* kArchiveSums = "SHA256SUMS";
// What the copy to upload is unless --capture-size says otherwise (4:3 in a 4K frame's height).
inline constexpr int kArchiveWidth = 2880;
inline constexpr int kArchiveHeight = 2160;
inline constexpr int kArchiveFps = 60;

// arguments: the command line, for the manifest; version: the program's.
int RunArchive(const RunOptions& run, const HeadlessOptions& outputs, const CaptureOptions& capture,
               std::span<const std::string> arguments, const char* version);

}  // namespace kobrix
