// The capture's sound track. The show's music is known before the show runs:
// the first run without outputs (ShowLength, some 20 ms) writes down every
// start and stop the show asks for and where the run ends, and from the start
// of the capture a thread of its own renders and encodes the music from that
// plan, at its own pace. The encoder interleaves the two when it writes, so
// the sound never holds the picture back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/music_backend.h"
#include "host/capture/encoder.h"
#include "host/music/plan.h"
#include "host/music/timed.h"

namespace kobrix {

class CaptureMusic final : public MusicBackend {
 public:
  // Starts rendering and encoding the plan at once, at volume percent and
  // then times gain (--loudness).
  CaptureMusic(std::string interpolation, CaptureEncoder& encoder, MusicPlan plan, int volume = 100,
               double gain = 1.0);
  ~CaptureMusic() override;
  CaptureMusic(const CaptureMusic&) = delete;
  CaptureMusic& operator=(const CaptureMusic&) = delete;

  // A playlist's next entry: its show's time 0 is at offset in the plan.
  void SetOffset(Ticks offset) { offset_ = offset; }
  // The entry ended at end (in the plan's time): the stop planned there, if any, is done.
  void EntryEnded(Ticks end);
  // The show's own calls: answered from the plan, and compared with it.
  bool Start(const std::filesystem::path& module, Ticks now) override;
  void Stop(Ticks now) override;
  // The show has come to tick t: the sound runs at most kLead ahead of it,
  // so the packets waiting for the picture stay few (FLAC's are large).
  void ShowReached(Ticks t);
  static constexpr Ticks kLead = 20 * kTicksPerSecond;
  // The sound ends at tick end (before the plan's end when a signal ended the
  // run): waits for the thread and hands the encoder the last samples.
  void Finish(Ticks end);
  // Set when the show asked for other music than the first run did; the
  // sound track would not be the show's.
  bool diverged() const { return diverged_; }

 private:
  class Track final : public TimedMusic {
   public:
    Track(std::string interpolation, CaptureMusic& owner)
        : TimedMusic(std::move(interpolation), kCaptureSampleRate), owner_(owner) {}
    void End() { EndModule(); }

   private:
    void Write(std::span<const int16_t> interleaved) override;
    bool Accepting() const override {
      return !owner_.encoder_.failed() && frames_rendered() < owner_.last_frame_;
    }
    CaptureMusic& owner_;
  };
  void Play();

  CaptureEncoder& encoder_;
  MusicPlan plan_;
  size_t next_cue_ = 0;  // the show's next call
  Ticks offset_ = 0;
  bool diverged_ = false;
  std::atomic<int64_t> last_frame_;  // the thread renders no sample from here on
  std::mutex show_mutex_;
  std::condition_variable show_moved_;
  Ticks show_time_ = 0;  // guarded by show_mutex_; the end of time once the run is over
  Track track_;
  std::thread thread_;  // last: starts once the rest is set up
};

}  // namespace kobrix
