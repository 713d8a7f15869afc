#include "display/trace.h"

#include <charconv>

namespace kobrix {

void Trace::Event(Ticks t, std::string_view text) {
  // One line for each of some 28000 frames: no printf on this path.
  char stamp[24];
  char* end = std::to_chars(stamp, stamp + sizeof stamp - 1, TicksToMicros(t)).ptr;
  *end++ = ' ';
  line_.assign(stamp, end);
  line_.append(text);
  line_.push_back('\n');
  if (sink_) sink_->Write(line_);
  if (in_memory_) lines_.append(line_);
}

void Trace::Flush() {
  if (sink_) sink_->Flush();
}

}  // namespace kobrix
