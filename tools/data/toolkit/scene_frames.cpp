/*
 * Runs the show headless on a virtual clock and keeps one picture per caption box. A caption event
 * arms the host with its scene number, the next presented frame is copied out and disarms it, and
 * after the last wanted scene the next sleep ends the run by throwing. The host appends straight
 * to the result's list, so a run that stops early still returns the scenes it reached, beside a
 * problem text.
 */
#include "tools/data/toolkit/scene_frames.h"

#include <algorithm>

#include "display/host.h"
#include "display/music_backend.h"
#include "host/cli/values.h"
#include "host/run/virtual_host.h"
#include "show/machine.h"
#include "show/program.h"
#include "show/report_script.h"

namespace kobrix::data {
namespace {

// The headless run's virtual clock and keys; it keeps the frame after each
// caption box comes up, and ends the run once the last scene asked for is in.
class SceneHost final : public Host {
 public:
  SceneHost(HeadlessHost& clock, int last, std::vector<SceneFrame>& out) : clock_(clock), last_(last), out_(out) {}

  Ticks Now() override { return clock_.Now(); }
  void SleepUntil(Ticks t) override {
    if (done_) throw ProgramExit{0, "", ""};
    clock_.SleepUntil(t);
  }
  // Only the frames kept are made.
  bool WantsFrames() const override { return pending_ > 0; }
  void OnShowEvent(const ShowEvent& event, Ticks) override {
    // Zero means no frame is wanted, which works because scenes count from 1. A second caption
    // before a frame is presented replaces the first.
    if (event.kind == ShowEvent::Kind::CaptionOn && !done_) pending_ = event.scene;
  }
  void Present(const FrameView& frame) override {
    if (pending_ == 0) return;
    SceneFrame s;
    s.scene = pending_;
    s.frame = frame.number;
    s.pixels.assign(frame.picture.begin(), frame.picture.end());
    // A colour table shorter than 768 components leaves the rest at 0.
    std::copy_n(frame.colours.begin(), std::min(frame.colours.size(), s.colours.size()), s.colours.begin());
    out_.push_back(std::move(s));
    done_ = pending_ >= last_;
    pending_ = 0;
  }
  std::optional<uint8_t> TakeArrivedKey() override { return clock_.TakeArrivedKey(); }
  Ticks NextKeyTime() override { return clock_.NextKeyTime(); }
  Ticks TimeOfDay() override { return clock_.TimeOfDay(); }
  bool VesaAvailable() const override { return clock_.VesaAvailable(); }
  bool done() const { return done_; }

 private:
  HeadlessHost& clock_;
  int last_;
  std::vector<SceneFrame>& out_;
  int pending_ = 0;
  bool done_ = false;
};

}  // namespace

SceneFrames DrawSceneFrames(const std::filesystem::path& dir, int last) {
  SceneFrames out;
  std::string error;
  const std::shared_ptr<const ReportScript> report = LoadReportScript(dir, error);
  if (!report) {
    out.problem = error;
    return out;
  }
  out.script_scenes = static_cast<int>(report->scenes.size());
  // With 12 scenes in the script, 20 is cut to 12, 5 stays 5, and 0 or less gives 12.
  const int wanted = last > 0 ? std::min(last, out.script_scenes) : out.script_scenes;
  std::vector<ScriptedKey> keys;
  ParseKeyScript(kSceneRunKeys, keys, error);
  HeadlessHost clock(keys, 0);
  SceneHost host(clock, wanted, out.scenes);
  // The music plays no part in the pictures.
  SilentMusic music;
  Machine machine(host, nullptr, dir, music);
  machine.report = report;
  const RunOutcome outcome = RunProgram(machine);
  // Success depends on the last wanted picture being stored, not on the exit code.
  if (!host.done()) {
    const std::string why =
        outcome.stderr_text.starts_with("kobrix: ") ? outcome.stderr_text.substr(8) : outcome.stderr_text;
    // With 4 pictures kept, the message names scene 5.
    out.problem = "the show ends before scene " + std::to_string(out.scenes.size() + 1) + " (exit code " +
                  std::to_string(outcome.code) + (why.empty() ? "" : ": " + why) + ")";
  }
  return out;
}

}  // namespace kobrix::data
