// The CRC-32 of zlib and PNG (the trace's picture and colour checksums).
#pragma once

#include <cstdint>
#include <span>

namespace kobrix {

uint32_t Crc32(std::span<const uint8_t> bytes);

}  // namespace kobrix
