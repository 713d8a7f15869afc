#include "host/capture/music.h"

namespace kobrix {

bool MusicPlanner::Start(const std::filesystem::path& module, Ticks now) {
  std::string error;
  const bool plays = LoopingModule::Probe(module, error);
  plan.cues.push_back({now, module, plays});
  return plays;
}

CaptureMusic::CaptureMusic(std::string interpolation, CaptureEncoder& encoder, MusicPlan plan)
    : encoder_(encoder),
      plan_(std::move(plan)),
      last_frame_(INT64_MAX),
      track_(std::move(interpolation), encoder, last_frame_),
      thread_([this] { Play(); }) {}

CaptureMusic::~CaptureMusic() {
  last_frame_ = 0;
  if (thread_.joinable()) thread_.join();
}

void CaptureMusic::Play() {
  for (const MusicCue& cue : plan_.cues) {
    if (encoder_.failed() || track_.frames_rendered() >= last_frame_) return;
    track_.RenderTo(cue.at);
    if (cue.module.empty()) {
      track_.Stop(cue.at);
    } else {
      track_.Start(cue.module, cue.at);
    }
  }
  track_.RenderTo(plan_.end);
  track_.End();
}

bool CaptureMusic::Start(const std::filesystem::path& module, Ticks now) {
  const bool expected = next_cue_ < plan_.cues.size() && plan_.cues[next_cue_].at == now &&
                        plan_.cues[next_cue_].module == module;
  if (!expected) {
    diverged_ = true;
    return false;
  }
  return plan_.cues[next_cue_++].plays;
}

void CaptureMusic::Stop(Ticks now) {
  const bool expected =
      next_cue_ < plan_.cues.size() && plan_.cues[next_cue_].at == now && plan_.cues[next_cue_].module.empty();
  if (expected) {
    ++next_cue_;
  } else {
    diverged_ = true;
  }
}

void CaptureMusic::Finish(Ticks end) {
  // A run ended early by a signal ends its sound there too; whatever the
  // thread rendered beyond it is cut by the encoder.
  const int64_t last = track_.FramesAt(end);
  if (end < plan_.end) last_frame_ = last;
  thread_.join();
  if (end > plan_.end) track_.RenderTo(end);  // only when the runs differed
  encoder_.EndSoundAt(last);
}

}  // namespace kobrix
