/*
 * Keeps at most one module playing: Start replaces it and records its start tick, from which
 * SeekTo works out the position for a later tick.
 */
#include "host/web/music.h"

#include <emscripten.h>

namespace kobrix {

bool WebMusic::Start(const std::filesystem::path& module, Ticks now) {
  Stop(now);
  if (arrival_wait_) arrival_wait_(module);
  std::string error;
  playing_ = LoopingModule::Load(module, interpolation_, error);
  since_ = now;
  if (!playing_) ReportUnplayableModule(module, error);
  return playing_ != nullptr;
}

void WebMusic::Stop(Ticks) {
  playing_.reset();
  EM_ASM({ kobrixPage.audioFlush(); });
}

void WebMusic::SeekTo(Ticks now) {
  if (playing_) playing_->SeekTo(static_cast<double>(now - since_) / kTicksPerSecond);
}

std::span<const int16_t> WebMusic::Render(int rate, int frames) {
  if (!playing_ || paused_ || rate <= 0 || frames <= 0) return {};
  // Two samples per frame; the returned span views this buffer, so the next call overwrites it.
  buffer_.resize(static_cast<size_t>(frames) * 2);
  playing_->Render(rate, buffer_);
  return buffer_;
}

}  // namespace kobrix
