// Checksums a later reader can make with common tools: the SHA-256 of a file
// (sha256sum), and a video's per-frame MD5s as `ffmpeg -f framemd5` gives
// them (each decoded frame's bytes, packed without padding).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kobrix {

// The file's SHA-256 in lower-case hex; "" with the reason in error.
std::string FileSha256(const std::filesystem::path& file, std::string& error);

struct FrameChecksums {
  std::vector<std::string> video;  // the first video stream's frames, in order
  std::vector<std::string> audio;  // the first audio stream's
  std::string video_format;        // what they were decoded to ("bgr0", "s16")
  std::string audio_format;
};
// Decodes the file; false with the reason in error.
bool FrameMd5(const std::filesystem::path& file, FrameChecksums& out, std::string& error);

}  // namespace kobrix
