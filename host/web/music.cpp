#include "host/web/music.h"

#include <emscripten.h>

#include <cstdio>
#include <system_error>

namespace kobrix {

bool WebMusic::Start(const std::filesystem::path& module, Ticks now) {
  Stop(now);
  std::string error;
  playing_ = LoopingModule::Load(module, interpolation_, error);
  if (!playing_) {
    std::error_code ec;
    if (std::filesystem::exists(module, ec)) std::fprintf(stderr, "kobrix: %s; no music\n", error.c_str());
    return false;
  }
  return true;
}

void WebMusic::Stop(Ticks) {
  playing_.reset();
  EM_ASM({ kobrixPage.audioFlush(); });
}

std::span<const int16_t> WebMusic::Render(int rate, int frames) {
  if (!playing_ || paused_ || rate <= 0 || frames <= 0) return {};
  buffer_.resize(static_cast<size_t>(frames) * 2);
  playing_->Render(rate, buffer_);
  return buffer_;
}

}  // namespace kobrix
