// The headless host: no window, no sound device, a virtual clock that moves
// only where the show waits, keys from a script, frames to PNG on request.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display/host.h"
#include "host/cli/values.h"
#include "host/run/show_text.h"

namespace kobrix {

class HeadlessHost final : public Host {
 public:
  HeadlessHost(std::vector<ScriptedKey> keys, Ticks clock_at_start);

  // Frames whose numbers are selected go to DIR as frame-NNNNNN.png (and .txt in mode 3).
  void DumpFrames(std::filesystem::path dir, FrameSelection selection);
  void SetVesaAvailable(bool available) { vesa_ = available; }
  // The show's parts and captions go to text (the --subtitles and --chapters files).
  void CollectShowText(ShowText* text) { show_text_ = text; }
  void OnShowEvent(const ShowEvent& event, Ticks at) override {
    if (show_text_) show_text_->Add(event, at);
  }
  // Where the key script runs dry at a wait for a key: hold the picture this
  // long and end with code 0 (a capture), instead of ending at once with 2.
  void SetHoldWhenKeysRunDry(Ticks hold) { hold_when_dry_ = hold; }
  void SetLastScreenHold(Ticks hold) { last_screen_hold_ = hold; }
  // Set when a dump could not be written.
  const std::string& dump_error() const { return dump_error_; }

  Ticks Now() override { return now_; }
  // SleepUntil and TakeArrivedKey throw ProgramExit (130, 143, 129) once SIGINT,
  // SIGTERM or SIGHUP has arrived.
  void SleepUntil(Ticks t) override;
  void Present(const FrameView& frame) override;
  bool WantsFrames() const override { return !selection_.empty(); }
  std::optional<uint8_t> TakeArrivedKey() override;
  Ticks NextKeyTime() override;
  Ticks TimeOfDay() override;
  bool VesaAvailable() const override { return vesa_; }
  Ticks HoldWhenKeysRunDry() const override { return hold_when_dry_; }
  Ticks LastScreenHold() const override { return last_screen_hold_; }

 private:
  std::vector<ScriptedKey> keys_;
  size_t next_key_ = 0;
  Ticks clock_ = 0;
  Ticks now_ = 0;
  bool vesa_ = true;
  Ticks hold_when_dry_ = kNoHold;
  Ticks last_screen_hold_ = 0;
  std::filesystem::path dump_dir_;
  FrameSelection selection_;
  std::string dump_error_;
  ShowText* show_text_ = nullptr;
};

// Writes a frame as the dumps do: PNG, and in mode 3 also the characters as UTF-8 text.
bool WriteFrameFile(const std::filesystem::path& dir, const FrameView& frame);

}  // namespace kobrix
