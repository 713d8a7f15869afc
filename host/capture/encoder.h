// Encodes a capture of the show into a video file, in one of the containers
// of host/cli/capture_formats.h: H.264 and AAC in MP4 for sharing, or
// lossless FFV1 (RGB) and FLAC in Matroska for archives. Video
// frames come as 0x00RRGGBB pixels at the output size with their own times,
// audio as 16-bit stereo at 48 kHz from time 0. The stream's pixel aspect
// makes any output size show at 4:3.
#pragma once

#include <climits>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/cli/capture_formats.h"
#include "host/run/show_text.h"

namespace kobrix {

inline constexpr int kCaptureSampleRate = 48000;

struct CaptureFormat {
  CaptureContainer container = kCaptureContainers[0].container;
  int width = kDefaultCaptureWidth;
  int height = kDefaultCaptureHeight;
  int crf = kDefaultCaptureCrf;  // lossy video only
  // Constant frame rate fps_num/fps_den when fps_num > 0: frames are numbered
  // 0, 1, 2, ...; otherwise every frame has its own time in ticks of 1/503500 s.
  int fps_num = 0;
  int fps_den = 1;
};

// The capture's peak memory for a format: a base and a share for each output
// pixel, measured on the whole show at 1440x1080 and 2880x2160
// (docs/performance.md). Most of the share is the video encoder's frames.
uint64_t EstimatedCapturePeak(const CaptureFormat& format);
// "" when the estimate is at most half of machine_bytes; else the refusal,
// naming the estimate.
std::string CaptureMemoryRefusal(const CaptureFormat& format, uint64_t machine_bytes);

class CaptureEncoder {
 public:
  // Creates the file and writes its header; nullptr with the reason in error.
  // Messages name the file as shown_as when it is given (the run writes to a
  // temporary name and renames the file into place when it is complete).
  static std::unique_ptr<CaptureEncoder> Open(const std::filesystem::path& file, const CaptureFormat& format,
                                              std::string& error, const std::filesystem::path& shown_as = {});
  ~CaptureEncoder();
  CaptureEncoder(const CaptureEncoder&) = delete;
  CaptureEncoder& operator=(const CaptureEncoder&) = delete;

  // A frame of width x height pixels, rows top first, shown from pts on (in
  // ticks, or the frame's number at a constant rate); pts only grow.
  // same_picture: the pixels are those of the frame before; otherwise only
  // rows [rows_from, rows_to) may differ from it. The pixels are read before
  // it returns; H.264 is encoded and written on a thread of its own, so a
  // failure there shows in a later call (and in Finish).
  bool AddFrame(const uint32_t* pixels, int64_t pts, bool same_picture = false, int rows_from = 0,
                int rows_to = INT_MAX);
  // Interleaved left/right samples that follow the ones before. Frames and
  // samples may come from two threads (one for each). The sound may run
  // ahead of the picture as far as it likes: its packets wait until the
  // picture reaches them (some 12 MB for the whole show); a frame waits only
  // when the encoded sound is more than half a second behind it. AAC is
  // encoded in pieces of some 5.5 s, each on a thread of its own once it is
  // complete.
  bool AddAudio(std::span<const int16_t> interleaved);
  // A caption as a cue of the subtitle stream, once its box is gone.
  bool AddCue(const Cue& cue);
  // The chapters, the last one lasting until end (ticks); before Finish.
  // More than the container's chapter list holds are written as far as it
  // goes, and notice() says so.
  bool AddChapters(const std::vector<Chapter>& chapters, Ticks end);
  // No sound follows: the last piece of AAC is encoded from here on (the
  // picture waits for it). From the thread that adds the sound.
  void EndSound();
  // The sound ends before sample n: what was added beyond it is not written.
  // Called before Finish, with no AddAudio after it; ends the sound if
  // EndSound did not.
  void EndSoundAt(int64_t n);
  // The last frame lasts until end_pts; flushes the encoders and completes the
  // file. Nothing may be added afterwards.
  bool Finish(int64_t end_pts);

  // A thread or a buffer that the system would not give the capture (the
  // exception caught beside it): fails as a failed call does, saying so.
  void FailFor(const std::exception& e);

  // What the file holds otherwise than it was given, for one line once it is
  // complete; "" for nothing.
  std::string notice() const;

  // Whether a call failed, and why.
  bool failed() const;
  std::string error() const;
  int64_t frames_written() const;  // taken by AddFrame
  // Bytes in the file so far.
  int64_t file_size() const;

 private:
  struct Impl;
  explicit CaptureEncoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kobrix
