// Reading captures back with Debian's ffprobe and ffmpeg, and the runs' traces and dumps beside them, for the
// capture tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "display/timebase.h"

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

// The times of a run's trace's frames and of its end, in microseconds.
struct TraceTimes {
  std::vector<int64_t> frames;
  int64_t end = -1;
};
TraceTimes ReadTrace(const std::filesystem::path& file);
// The tick that the trace shows as us microseconds.
Ticks TickOf(int64_t us);

// A PNG file's pixels as RGB, and its size in w and h; empty if it cannot be read.
std::vector<uint8_t> PngRgb(const std::filesystem::path& file, int& w, int& h);

}  // namespace kobrix::testing
