/*
 * Renders sound up to a given tick on demand. Start and Stop first render up to their own tick
 * with the module playing until then, and switch afterwards, so calls must come in time order.
 */
#include "host/music/timed.h"

#include <algorithm>
#include <vector>

#include "host/music/volume.h"

namespace kobrix {

void TimedMusic::RenderTo(Ticks now) {
  const int64_t target = FramesAt(now);
  std::vector<int16_t> chunk;
  while (frames_rendered_ < target && Accepting()) {
    // 10000 missing frames go out as 4096, 4096 and 1808.
    const size_t n = static_cast<size_t>(std::min<int64_t>(target - frames_rendered_, 4096));
    // The zeros are the silence written when no module plays.
    chunk.assign(n * 2, 0);
    if (module_) {
      module_->Render(sample_rate_, chunk);
      ApplyVolume(chunk, volume_);
      ApplyGain(chunk, gain_);
    }
    Write(chunk);
    frames_rendered_ += static_cast<int64_t>(n);
  }
}

bool TimedMusic::Start(const std::filesystem::path& module, Ticks now) {
  RenderTo(now);
  // A module that does not load means silence, as on the audio device.
  std::string error;
  module_ = LoopingModule::Load(module, interpolation_, error);
  if (!module_) ReportUnplayableModule(module, error);
  return module_ != nullptr;
}

void TimedMusic::Stop(Ticks now) {
  RenderTo(now);
  module_.reset();
}

}  // namespace kobrix
