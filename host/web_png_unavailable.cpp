// The WebAssembly headless program has no PNG library: frame dumps fail with
// the usual "cannot write frame" message; traces and audio work as natively.
#include "host/png_writer.h"

namespace kobrix {

bool WriteIndexedPng(const std::filesystem::path&, int, int, std::span<const uint8_t>, std::span<const uint8_t>) {
  return false;
}
bool WriteRgbPng(const std::filesystem::path&, int, int, std::span<const uint8_t>) { return false; }

}  // namespace kobrix
