#include "display/crc.h"

#include <libdeflate.h>

namespace kobrix {

// libdeflate's folding with carry-less multiplies: several times zlib's speed.
uint32_t Crc32(std::span<const uint8_t> bytes) { return libdeflate_crc32(0, bytes.data(), bytes.size()); }

}  // namespace kobrix
