/*
 * Plays a show without real time or devices. Time is the number now_, which SleepUntil moves
 * forward; scripted keys are handed out once that number reaches them, and the time of day is
 * worked out from it. Present passes the selected frames to WriteFrameFile and remembers the first
 * failure for the caller to read after the run.
 */
#include "host/run/virtual_host.h"

#include <cstdio>
#include <vector>

#include "display/cp437.h"
#include "display/display.h"
#include "display/path_text.h"
#include "host/run/end_signal.h"
#include "host/picture/frame_pixels.h"
#include "host/picture/png.h"
#include "host/platform/output_file.h"

namespace kobrix {

HeadlessHost::HeadlessHost(std::vector<ScriptedKey> keys, Ticks clock_at_start)
    : keys_(std::move(keys)), clock_(clock_at_start) {}

void HeadlessHost::DumpFrames(std::filesystem::path dir, FrameSelection selection) {
  dump_dir_ = std::move(dir);
  selection_ = std::move(selection);
}

void HeadlessHost::SleepUntil(Ticks t) {
  ThrowIfEndSignalled();
  // The clock does not run backwards: a time already past leaves it as it is.
  if (t > now_) now_ = t;
}

std::optional<uint8_t> HeadlessHost::TakeArrivedKey() {
  ThrowIfEndSignalled();
  // Keys leave in script order, one a call. With keys at ticks 10 and 20 and now_ at 15, the first
  // call returns the first key and the next call nothing.
  if (next_key_ < keys_.size() && keys_[next_key_].time <= now_) return keys_[next_key_++].code;
  return std::nullopt;
}

Ticks HeadlessHost::NextKeyTime() { return next_key_ < keys_.size() ? keys_[next_key_].time : kNoMoreKeys; }

// Wraps at midnight: a start at 23:59:50 reads 00:00:10 after 20 seconds.
Ticks HeadlessHost::TimeOfDay() { return (clock_ + now_) % (24 * 3600 * kTicksPerSecond); }

void HeadlessHost::Present(const FrameView& frame) {
  if (!selection_.Contains(frame.number)) return;
  // The first frame that cannot be written is the one the run names.
  if (!WriteFrameFile(dump_dir_, frame) && dump_error_.empty()) {
    dump_error_ = "cannot write frame " + std::to_string(frame.number) + " into " + ShownPath(dump_dir_);
  }
}

bool WriteFrameFile(const std::filesystem::path& dir, const FrameView& frame) {
  char stem[32];
  // Frame 42 becomes frame-000042, so names sort in frame order up to 999999.
  std::snprintf(stem, sizeof stem, "frame-%06llu", static_cast<unsigned long long>(frame.number));
  const auto png = dir / (std::string(stem) + ".png");
  if (frame.mode == VideoMode::Text3) {
    // The picture as the window shows it, and the characters beside it for a quick look or a diff.
    std::vector<uint32_t> pixels(static_cast<size_t>(kTextImageWidth) * kTextImageHeight);
    FramePixels(frame, pixels);
    std::string out;
    for (int row = 0; row < kTextRows; ++row) {
      // A cell takes two bytes, the character first and its attribute after it, hence the factor
      // 2.
      for (int col = 0; col < kTextColumns; ++col) AppendCp437AsUtf8(out, frame.picture[2 * (row * kTextColumns + col)]);
      out.push_back('\n');
    }
    const auto as_bytes = [](std::string_view s) {
      return std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    const bool text = platform::WriteOutputFile(dir / (std::string(stem) + ".txt"), as_bytes(out), false).empty();
    // The text memory itself, character and attribute bytes as the adapter holds them.
    const bool cells = platform::WriteOutputFile(dir / (std::string(stem) + ".cells"), frame.picture, false).empty();
    // Both text files have been tried by now; if either failed, the PNG is not attempted and the
    // frame counts as failed.
    return text && cells && WriteXrgbPng(png, kTextImageWidth, kTextImageHeight, pixels);
  }
  const bool vesa = frame.mode == VideoMode::Vesa101h;
  return WriteIndexedPng(png, vesa ? kVesaWidth : kScreenWidth, vesa ? kVesaHeight : kScreenHeight, frame.picture,
                         frame.colours);
}

}  // namespace kobrix
