#include "display/trace.h"

#include <cinttypes>
#include <cstdio>

namespace kobrix {

void Trace::Event(Ticks t, std::string_view text) {
  char stamp[32];
  const int n = std::snprintf(stamp, sizeof stamp, "%" PRId64 " ", TicksToMicros(t));
  line_.assign(stamp, static_cast<size_t>(n));
  line_.append(text);
  line_.push_back('\n');
  if (sink_) sink_->Write(line_);
  if (in_memory_) lines_.append(line_);
}

void Trace::Flush() {
  if (sink_) sink_->Flush();
}

}  // namespace kobrix
