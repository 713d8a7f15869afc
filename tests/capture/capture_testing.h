// Reading captures back with Debian's ffprobe and ffmpeg, for the capture tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kobrix::testing {

// Whether ffmpeg and ffprobe are on the PATH.
bool HaveFfmpegTools();
// The standard output of a shell command, and its exit status.
std::string CommandOutput(const std::string& command, int* status = nullptr);
std::string Quoted(const std::filesystem::path& p);

// One line per frame of the first video stream: its time in seconds.
std::vector<double> FrameTimes(const std::filesystem::path& file);
// The decoded frames of the first video stream as RGB, frame after frame.
std::vector<uint8_t> DecodedRgb(const std::filesystem::path& file);
// The decoded sound as 16-bit stereo at 48 kHz (interleaved).
std::vector<int16_t> DecodedSound(const std::filesystem::path& file);
// A field of ffprobe's report on the first stream of a kind ("v" or "a").
std::string StreamField(const std::filesystem::path& file, const std::string& kind, const std::string& field);

}  // namespace kobrix::testing
