/*
 * Turns the files that a capture run leaves behind into values a test can compare. The ffprobe and
 * ffmpeg helpers build a shell command around a quoted path, run it through CommandOutput and
 * parse its text or raw bytes. Traces and PNG files are read directly, without those tools. A
 * command that prints nothing gives an empty result, so callers should check sizes first.
 */
#include "tests/capture/capture_testing.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/testing.h"

namespace kobrix::testing {

std::string Quoted(const std::filesystem::path& p) {
  std::string s(1, '\'');
  s += p.string();
  s += '\'';
  return s;
}

bool HaveFfmpegTools() {
  return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

// If popen fails, the output is empty and status keeps the caller's value; a command ended by a
// signal gives -1.
std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int s = pclose(p);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

std::vector<double> FrameTimes(const std::filesystem::path& file) {
  std::istringstream in(
      CommandOutput("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " + Quoted(file)));
  std::vector<double> times;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) times.push_back(std::strtod(line.c_str(), nullptr));
  }
  return times;
}

std::vector<uint8_t> DecodedRgb(const std::filesystem::path& file) {
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so the bytes
  // hold just the frames in the file.
  const std::string s = CommandOutput("ffmpeg -v error -i " + Quoted(file) +
                                      " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<int16_t> DecodedSound(const std::filesystem::path& file) {
  const std::string s = CommandOutput("ffmpeg -v error -i " + Quoted(file) + " -map 0:a:0 -f s16le -");
  std::vector<int16_t> samples(s.size() / 2);
  std::memcpy(samples.data(), s.data(), samples.size() * 2);
  return samples;
}

std::string StreamField(const std::filesystem::path& file, const std::string& kind, const std::string& field) {
  std::string s = CommandOutput("ffprobe -v error -select_streams " + kind + ":0 -show_entries stream=" + field +
                                " -of default=nw=1:nk=1 " + Quoted(file));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TraceTimes ReadTrace(const std::filesystem::path& file) {
  TraceTimes t;
  const auto bytes = ReadFile(file);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    int64_t us;
    std::string event;
    // A line that does not start with a number leaves event empty and is skipped.
    f >> us >> event;
    if (event == "frame") t.frames.push_back(us);
    if (event == "exit") t.end = us;
  }
  return t;
}

Ticks TickOf(int64_t us) {
  // Starts two ticks below the estimate and climbs to the first tick that shows at least us:
  // 1000000 starts from 503498.
  Ticks t = us * 1007 / 2000 - 2;
  while (TicksToMicros(t) < us) ++t;
  return t;
}

std::vector<uint8_t> PngRgb(const std::filesystem::path& file, int& w, int& h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> out;
  if (!png_image_begin_read_from_file(&img, file.c_str())) return out;
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer from the format.
  img.format = PNG_FORMAT_RGB;
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  out.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) out.clear();
  return out;
}

}  // namespace kobrix::testing
