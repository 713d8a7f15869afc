#include "display/trace.h"

#include <cinttypes>

namespace kobrix {

Trace::~Trace() {
  if (file_) std::fclose(file_);
}

bool Trace::Open(const std::filesystem::path& file) {
  file_ = std::fopen(file.c_str(), "wb");
  return file_ != nullptr;
}

void Trace::Event(Ticks t, std::string_view text) {
  char stamp[32];
  int n = std::snprintf(stamp, sizeof stamp, "%" PRId64 " ", TicksToMicros(t));
  if (file_) {
    std::fwrite(stamp, 1, static_cast<size_t>(n), file_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
  }
  if (in_memory_) {
    lines_.append(stamp, static_cast<size_t>(n));
    lines_.append(text);
    lines_.push_back('\n');
  }
}

void Trace::Flush() {
  if (file_) std::fflush(file_);
}

}  // namespace kobrix
